#include "shell/payload.h"

#include <vector>

namespace velm::shell {
namespace {

// Far deeper than any command's arguments; it bounds the parser's frames.
constexpr std::size_t kMaxPayloadDepth = 32;

struct NestedTooDeep {};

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

}  // namespace

Result<JsonPayload> parse_json_payload(std::string_view text) {
  struct Frame {
    bool is_object = false;
    std::string pointer;
    std::set<std::string> keys;
    std::string pending_key;
    std::size_t next_index = 0;
  };
  std::vector<Frame> frames;
  std::set<std::string> duplicates;

  auto child_pointer = [&frames]() -> std::string {
    if (frames.empty()) return "";
    Frame& parent = frames.back();
    if (parent.is_object) return parent.pointer + "/" + escape_pointer_token(parent.pending_key);
    return parent.pointer + "/" + std::to_string(parent.next_index++);
  };

  Json::parser_callback_t observe = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start: {
        if (frames.size() == kMaxPayloadDepth) throw NestedTooDeep{};
        std::string pointer = child_pointer();
        frames.push_back(Frame{event == Json::parse_event_t::object_start, pointer, {}, {}, 0});
        break;
      }
      case Json::parse_event_t::key: {
        Frame& frame = frames.back();
        frame.pending_key = parsed.get<std::string>();
        if (!frame.keys.insert(frame.pending_key).second) {
          duplicates.insert(frame.pointer + "/" + escape_pointer_token(frame.pending_key));
        }
        break;
      }
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        frames.pop_back();
        break;
      case Json::parse_event_t::value:
        if (!frames.empty() && !frames.back().is_object) frames.back().next_index++;
        break;
    }
    return true;
  };

  try {
    Json value = Json::parse(text.begin(), text.end(), observe);
    return JsonPayload{std::move(value), std::move(duplicates)};
  } catch (const Json::exception& e) {
    return fail("invalid JSON payload: {}", e.what());
  } catch (const NestedTooDeep&) {
    return fail("invalid JSON payload: nested deeper than {} levels", kMaxPayloadDepth);
  }
}

}  // namespace velm::shell
