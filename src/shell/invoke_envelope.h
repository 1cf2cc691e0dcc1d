#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velm::shell {

// The most bytes one file write carries: the pages write a larger file (a message's file of up
// to 100 MB) in parts of this size, each appended to the one before. The largest message of
// any other command is far smaller.
inline constexpr std::size_t kMaxWriteChunkBytes = 8 * 1024 * 1024;

// The largest invoke message: one part as Base64, with room for the path and the envelope.
inline constexpr std::size_t kMaxInvokeMessageBytes =
    (kMaxWriteChunkBytes + 2) / 3 * 4 + 64 * 1024;

// One invocation as the page bridge posts it: {"token":"…","cmd":"…","payload":"<JSON text>"},
// the token first.
struct InvokeEnvelope {
  std::string command;
  std::string payload_text;
  bool operator==(const InvokeEnvelope&) const = default;
};

// Reads a posted message. Before anything is parsed, a message above the size limit and one
// that does not open with the token are refused: only the bridge object in the top frame of
// our own pages holds the token, so messages of frames and other pages go unread. The envelope
// is then parsed under the same depth limit as the payload.
Result<InvokeEnvelope> read_invoke_envelope(std::string_view message, std::string_view token);

}  // namespace velm::shell
