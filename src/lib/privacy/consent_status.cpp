/*
 * Works out whether the Windows consent store allows this program a given kind of access. Registry
 * values are decoded from UTF-16 to UTF-8, mapped to one of three status words and then combined
 * by precedence. General values cover the whole kind or its desktop apps; entries below the
 * desktop-apps key are matched to the executable by rank. A missing, non-text or unknown value
 * counts as no answer, not as a denial. The status words are string literals, so the returned
 * views stay valid after the call.
 */
#include "lib/privacy/consent_status.h"

#include <array>

#include <fmt/format.h>

#include "lib/unicode_space.h"

namespace velm::privacy {
namespace {

using platform::RegistryRoot;
using platform::RegistryType;

constexpr std::string_view kConsentStorePath =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\";
constexpr std::string_view kValueName = "Value";

// Changes A to Z only; the bytes of non-ASCII letters stay as they are, so those letters still
// compare by case.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string replace_all(std::string text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
  return text;
}

// Expects a code point that is not a surrogate; the decoder below replaces stray ones first.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string kind_key(std::string_view word) { return fmt::format("{}{}", kConsentStorePath, word); }
std::string desktop_apps_key(std::string_view word) {
  return fmt::format("{}{}\\NonPackaged", kConsentStorePath, word);
}

std::optional<std::string> read_consent_store_value(const platform::ConsentStore& store,
                                                    RegistryRoot root, std::string_view path) {
  auto value = store.value(root, path, kValueName);
  if (!value) return std::nullopt;
  return consent_value_text(*value);
}

bool ends_with(std::string_view text, std::string_view tail) {
  // Every text ends with an empty one, so an empty tail has to be refused or it would match each
  // entry.
  return !tail.empty() && text.ends_with(tail);
}

// The three program texts must already be in lower case, as only the name is folded here. For
// c:\apps\demo.exe, the entry C:#Apps#Demo.exe ranks 3, x#c:#apps#demo.exe ranks 2 and
// D:#Old#demo.exe ranks 1.
int rank_of(std::string_view name, std::string_view exe, std::string_view exe_hashed,
            std::string_view file_name) {
  std::string lower = ascii_lower(name);
  std::string as_path = replace_all(lower, '#', '\\');
  if (lower == exe_hashed || as_path == exe) return 3;
  if (lower.find(exe_hashed) != std::string::npos || ends_with(as_path, exe)) return 2;
  if (ends_with(lower, file_name) || ends_with(as_path, file_name)) return 1;
  return 0;
}

}  // namespace

std::optional<PrivacyKind> privacy_kind(std::string_view kind) {
  std::string_view trimmed = trim_unicode_space(kind);
  if (trimmed == "microphone") return PrivacyKind{"microphone", "ms-settings:privacy-microphone"};
  if (trimmed == "location") return PrivacyKind{"location", "ms-settings:privacy-location"};
  if (trimmed == "camera" || trimmed == "webcam") {
    return PrivacyKind{"webcam", "ms-settings:privacy-webcam"};
  }
  return std::nullopt;
}

std::optional<std::string_view> consent_value_to_status(std::string_view value) {
  std::string folded = ascii_lower(trim_unicode_space(value));
  if (folded == "allow") return "enabled";
  if (folded == "deny" || folded == "systemdeny" || folded == "denybypolicy") return "disabled";
  if (folded == "prompt") return "not_determined";
  return std::nullopt;
}

std::optional<std::string> consent_value_text(const platform::RegistryValue& value) {
  if (value.type != RegistryType::String && value.type != RegistryType::ExpandString &&
      value.type != RegistryType::MultiString) {
    return std::nullopt;
  }
  std::u16string units;
  // The low byte comes first, so 41 00 gives U+0041. The bound needs a full pair, which drops an
  // odd last byte.
  for (std::size_t i = 0; i + 1 < value.bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(value.bytes[i] | (value.bytes[i + 1] << 8)));
  }
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // The increment consumes the low half too: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      append_utf8(text, 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00));
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(text, 0xFFFD);
    } else if (unit == 0 && value.type == RegistryType::MultiString) {
      // Trailing NULs are gone by now, so the last line gets no line feed. In the other text types
      // an inner NUL is kept as a zero byte.
      text += '\n';
    } else {
      append_utf8(text, unit);
    }
  }
  return text;
}

std::optional<std::string_view> read_app_consent_value(
    const platform::ConsentStore& store, RegistryRoot root, std::string_view consent_word,
    const std::optional<std::string>& executable) {
  if (!executable) return std::nullopt;
  std::string exe = ascii_lower(*executable);
  // A registry key name cannot contain a backslash, so entries spell the path with # instead.
  std::string exe_hashed = replace_all(exe, '\\', '#');
  auto cut = exe.find_last_of("\\/");
  std::string file_name = cut == std::string::npos ? exe : exe.substr(cut + 1);
  // A path that ends in a separator leaves no file name to match on.
  if (file_name.empty()) return std::nullopt;

  std::string apps = desktop_apps_key(consent_word);
  auto names = store.subkeys(root, apps);
  if (!names) return std::nullopt;
  std::optional<std::string_view> best;
  int best_rank = 0;
  for (const std::string& name : *names) {
    int rank = rank_of(name, exe, exe_hashed, file_name);
    // A later entry must rank strictly higher, which keeps the first of equals and spares reading
    // values that could not win.
    if (rank == 0 || (best && rank <= best_rank)) continue;
    auto text = read_consent_store_value(store, root, apps + "\\" + name);
    if (!text) continue;
    auto status = consent_value_to_status(*text);
    // An entry without a usable status never becomes the best, so a lower-ranked one can still
    // supply the answer.
    if (!status) continue;
    best = status;
    best_rank = rank;
  }
  return best;
}

std::string_view consent_status(const platform::ConsentStore& store, std::string_view consent_word,
                                const std::optional<std::string>& executable) {
  std::string kind = kind_key(consent_word);
  std::string apps = desktop_apps_key(consent_word);
  const std::array<std::optional<std::string>, 4> general{
      read_consent_store_value(store, RegistryRoot::CurrentUser, kind),
      read_consent_store_value(store, RegistryRoot::LocalMachine, kind),
      read_consent_store_value(store, RegistryRoot::CurrentUser, apps),
      read_consent_store_value(store, RegistryRoot::LocalMachine, apps)};
  auto any_general = [&](std::string_view status) {
    for (const auto& value : general) {
      // An unknown text maps to nothing, which equals no status word.
      if (value && consent_value_to_status(*value) == status) return true;
    }
    return false;
  };
  // Must come before the program's own entry: a general Deny gives "disabled" even if that entry
  // says Allow.
  if (any_general("disabled")) return "disabled";
  auto user_entry =
      read_app_consent_value(store, RegistryRoot::CurrentUser, consent_word, executable);
  auto machine_entry =
      read_app_consent_value(store, RegistryRoot::LocalMachine, consent_word, executable);
  // The user's entry wins whatever it says: Prompt there gives "not_determined" although the
  // machine's entry says Allow.
  if (user_entry) return *user_entry;
  if (machine_entry) return *machine_entry;
  if (any_general("enabled")) return "enabled";
  return "not_determined";
}

}  // namespace velm::privacy
