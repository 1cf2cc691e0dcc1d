/*
 * Answers the commands on remembered accounts, auth storage entries and store notices. A body
 * reads its arguments, hands the work to remembered_accounts and turns the result into JSON:
 * writes answer null on success, lists answer arrays, and a failure is passed on as its error. The
 * account record is the one structured argument; it may come as an object, matched by field name,
 * or as an array, matched by position. Both forms fill the same five slots, which from_fields
 * moves into the input struct.
 */
#include "lib/commands/account_commands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "remembered_accounts/kv_store.h"
#include "remembered_accounts/remembered_accounts.h"
#include "remembered_accounts/store_notices.h"

namespace velm::commands {
namespace {

using remembered_accounts::RememberedAccountInput;

constexpr std::string_view kRecordName = "struct RememberedAccountInput";
constexpr std::size_t kRecordFields = 5;
// The order of the names is the array form's layout, and the first two positions are the required
// fields; read_field, read_object and from_fields rely on those positions.
constexpr std::array<std::string_view, kRecordFields> kFieldNames = {"account", "password", "uid",
                                                                     "avatar", "name"};

// One field's value read as its type; the cause on a mismatch.
using FieldValue = std::optional<std::string>;

Result<FieldValue> read_field(std::size_t field, const Json& value) {
  // uid, avatar and name may be null; account and password, at 0 and 1, must be strings, so a
  // success for them is never empty.
  const bool optional = field >= 2;
  if (optional && value.is_null()) return FieldValue{};
  if (!value.is_string()) return fail(invalid_type(value, "a string"));
  return FieldValue{value.get<std::string>()};
}

// Dereferences the first two slots, so they must hold text. read_object makes sure of it with its
// missing-field check, read_array by reading every position.
RememberedAccountInput from_fields(std::array<FieldValue, kRecordFields> fields) {
  return RememberedAccountInput{
      .account = std::move(*fields[0]),
      .password = std::move(*fields[1]),
      .uid = std::move(fields[2]),
      .avatar = std::move(fields[3]),
      .name = std::move(fields[4]),
  };
}

// Members are visited in the order the page wrote them, so the first offending one is named.
Result<RememberedAccountInput> read_object(const ArgReader& args, std::string_view key,
                                           const Json& object) {
  std::array<FieldValue, kRecordFields> fields;
  std::array<bool, kRecordFields> seen{};
  for (const auto& [member, value] : object.items()) {
    const auto* known = std::ranges::find(kFieldNames, member);
    // Unknown members are ignored, whatever their type.
    if (known == kFieldNames.end()) continue;
    const auto field = static_cast<std::size_t>(known - kFieldNames.begin());
    auto read = read_field(field, value);
    if (!read) return fail(read.error().message);
    // The type is checked first, so a bad value is reported before a repeat. The five known names
    // hold neither / nor ~ and need no escaping in the pointer.
    if (args.duplicated(fmt::format("/{}/{}", key, member))) {
      return fail("duplicate field `{}`", member);
    }
    fields[field] = std::move(*read);
    seen[field] = true;
  }
  // Optional fields may be left out and stay empty. With both required ones missing, account is
  // named.
  for (std::size_t field = 0; field < 2; ++field) {
    if (!seen[field]) return fail("missing field `{}`", kFieldNames[field]);
  }
  return from_fields(std::move(fields));
}

Result<RememberedAccountInput> read_array(const Json& array) {
  std::array<FieldValue, kRecordFields> fields;
  for (std::size_t field = 0; field < kRecordFields; ++field) {
    // An array of 3 valid elements fails at field 3 with "invalid length 3"; a bad type at an
    // earlier position is reported before that. Optional positions have to be present too, if only
    // as null.
    if (field >= array.size()) {
      return fail("invalid length {}, expected {} with {} elements", field, kRecordName,
                  kRecordFields);
    }
    auto read = read_field(field, array[field]);
    if (!read) return fail(read.error().message);
    fields[field] = std::move(*read);
  }
  // Surplus elements are counted only after the first five have been read, so a type error among
  // those comes first.
  if (array.size() > kRecordFields) {
    return fail("invalid length {}, expected fewer elements in array", array.size());
  }
  return from_fields(std::move(fields));
}

// An unset field goes out as null, so each account row has the same six keys.
Json optional_json(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json row_json(const remembered_accounts::RememberedAccountRow& row) {
  Json json = Json::object();
  json["account"] = row.account;
  json["password"] = row.password;
  json["uid"] = optional_json(row.uid);
  json["avatar"] = optional_json(row.avatar);
  json["name"] = optional_json(row.name);
  json["updated_at_ms"] = row.updated_at_ms;
  return json;
}

std::string_view kind_name(remembered_accounts::StoreNotice::Kind kind) {
  using enum remembered_accounts::StoreNotice::Kind;
  switch (kind) {
    case DamagedStore:
      return "damaged-store";
    case UnreadableStore:
      return "unreadable-store";
    case KeyReplaced:
      return "key-replaced";
    case KeyUnusable:
      return "key-unusable";
    case SharedDataFolder:
      return "shared-data-folder";
  }
  return "unknown";
}

Result<Json> null_or_error(const Status& done) {
  if (!done) return std::unexpected(done.error());
  return Json(nullptr);
}

}  // namespace

Result<RememberedAccountInput> read_remembered_account_input(const ArgReader& args,
                                                             std::string_view key) {
  auto value = args.raw(key);
  if (!value) return std::unexpected(value.error());
  // raw gives a null pointer for an absent key; a JSON null goes on and fails as a type mismatch.
  if (*value == nullptr) {
    return std::unexpected(
        args.invalid(key, fmt::format("command {} missing required key {}", args.command(), key)));
  }
  const Json& record = **value;
  // The readers give a bare cause; the key and command are wrapped around it once, below.
  Result<RememberedAccountInput> read = record.is_object() ? read_object(args, key, record)
                                        : record.is_array()
                                            ? read_array(record)
                                            : fail(invalid_type(record, kRecordName));
  if (!read) return std::unexpected(args.invalid(key, read.error().message));
  return read;
}

Result<Json> list_remembered_accounts(const CommandCall& call) {
  auto rows = remembered_accounts::list_remembered_accounts(call.app);
  if (!rows) return std::unexpected(rows.error());
  Json answer = Json::array();
  for (const auto& row : *rows) answer.push_back(row_json(row));
  return answer;
}

Result<Json> upsert_remembered_account(const CommandCall& call) {
  auto record = read_remembered_account_input(call.args, "record");
  if (!record) return std::unexpected(record.error());
  return null_or_error(remembered_accounts::upsert_remembered_account(call.app, *record));
}

Result<Json> delete_remembered_account(const CommandCall& call) {
  auto account = call.args.text("account");
  if (!account) return std::unexpected(account.error());
  return null_or_error(remembered_accounts::delete_remembered_account(call.app, *account));
}

Result<Json> list_auth_storage_entries(const CommandCall& call) {
  auto entries = remembered_accounts::list_auth_storage_entries(call.app);
  if (!entries) return std::unexpected(entries.error());
  Json answer = Json::array();
  for (const auto& entry : *entries) {
    Json json = Json::object();
    json["key"] = entry.key;
    json["value"] = entry.value;
    answer.push_back(std::move(json));
  }
  return answer;
}

Result<Json> set_auth_storage_value(const CommandCall& call) {
  // key is read before value, so with both missing the error names key.
  auto key = call.args.text("key");
  if (!key) return std::unexpected(key.error());
  auto value = call.args.text("value");
  if (!value) return std::unexpected(value.error());
  return null_or_error(remembered_accounts::set_auth_storage_value(call.app, *key, *value));
}

Result<Json> remove_auth_storage_key(const CommandCall& call) {
  auto key = call.args.text("key");
  if (!key) return std::unexpected(key.error());
  return null_or_error(remembered_accounts::remove_auth_storage_key(call.app, *key));
}

Result<Json> take_local_store_notices(const CommandCall& call) {
  Json answer = Json::array();
  auto* notices = call.app.state<remembered_accounts::StoreNotices>();
  // Without registered StoreNotices the answer is an empty array and not an error.
  if (notices == nullptr) return answer;
  for (const auto& notice : notices->take()) {
    answer.push_back(
        Json{{"kind", kind_name(notice.kind)}, {"path", notice.path}, {"detail", notice.detail}});
  }
  return answer;
}

}  // namespace velm::commands
