#include "shell/payload.h"

#include <vector>

namespace velm::shell {
namespace {

// Far deeper than any command's arguments; it bounds the parser's frames.
constexpr std::size_t kMaxPayloadDepth = 32;

// What the pointers of duplicated members may take beyond the text's own length.
constexpr std::size_t kDuplicateTextAllowance = 4096;

struct NestedTooDeep {};
struct TooManyDuplicates {};

std::string escape_pointer_token(const std::string& token) {
  std::string out;
  for (char c : token) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

// The library's own tree builder, watched for nesting and duplicated members. (Its callback
// parser would do the same but scans a container's members each time one of them ends.)
class WatchedTreeBuilder {
 public:
  using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

  WatchedTreeBuilder(Json& root, std::size_t text_size)
      : builder_(root), max_duplicate_text_(text_size + kDuplicateTextAllowance) {}

  bool null() { return value() && builder_.null(); }
  bool boolean(bool b) { return value() && builder_.boolean(b); }
  bool number_integer(Json::number_integer_t n) { return value() && builder_.number_integer(n); }
  bool number_unsigned(Json::number_unsigned_t n) {
    return value() && builder_.number_unsigned(n);
  }
  bool number_float(Json::number_float_t n, const Json::string_t& text) {
    return value() && builder_.number_float(n, text);
  }
  bool string(Json::string_t& text) { return value() && builder_.string(text); }
  bool binary(Json::binary_t& bytes) { return value() && builder_.binary(bytes); }
  bool start_object(std::size_t count) { return open(true) && builder_.start_object(count); }
  bool start_array(std::size_t count) { return open(false) && builder_.start_array(count); }
  bool end_object() { return close() && builder_.end_object(); }
  bool end_array() { return close() && builder_.end_array(); }
  bool key(Json::string_t& text) {
    Frame& frame = frames_.back();
    frame.pending_key = text;
    if (!frame.keys.insert(text).second) record_duplicate(text);
    return builder_.key(text);
  }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    return builder_.parse_error(at, token, e);
  }

  std::set<std::string> take_duplicates() { return std::move(duplicates_); }

 private:
  // A container's place is its parent's pending key or last index, so no frame holds a pointer
  // text: one is built only for a member given twice.
  struct Frame {
    bool is_object = false;
    std::set<std::string> keys;
    std::string pending_key;
    std::size_t next_index = 0;
  };

  // A value in an array takes the array's next index.
  bool value() {
    if (!frames_.empty() && !frames_.back().is_object) frames_.back().next_index++;
    return true;
  }

  bool open(bool is_object) {
    if (frames_.size() == kMaxPayloadDepth) throw NestedTooDeep{};
    value();
    frames_.push_back(Frame{is_object, {}, {}, 0});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  // Pointers repeat their parents' keys, so a text of many duplicated members under a long key
  // would record far more than its own length.
  void record_duplicate(const std::string& key) {
    std::string pointer;
    for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
      const Frame& parent = frames_[i];
      pointer += '/';
      pointer += parent.is_object ? escape_pointer_token(parent.pending_key)
                                  : std::to_string(parent.next_index - 1);
    }
    pointer += '/';
    pointer += escape_pointer_token(key);
    duplicate_text_ += pointer.size();
    if (duplicate_text_ > max_duplicate_text_) throw TooManyDuplicates{};
    duplicates_.insert(std::move(pointer));
  }

  Builder builder_;
  std::vector<Frame> frames_;
  std::set<std::string> duplicates_;
  std::size_t max_duplicate_text_;
  std::size_t duplicate_text_ = 0;
};

}  // namespace

Result<JsonPayload> parse_json_payload(std::string_view text) {
  try {
    Json value;
    WatchedTreeBuilder builder(value, text.size());
    Json::sax_parse(text.begin(), text.end(), &builder);
    return JsonPayload{std::move(value), builder.take_duplicates()};
  } catch (const Json::exception& e) {
    return fail("invalid JSON payload: {}", e.what());
  } catch (const NestedTooDeep&) {
    return fail("invalid JSON payload: nested deeper than {} levels", kMaxPayloadDepth);
  } catch (const TooManyDuplicates&) {
    return fail("invalid JSON payload: too many duplicated members");
  }
}

}  // namespace velm::shell
