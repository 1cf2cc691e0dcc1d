#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets.h"

namespace velm::shell {

// The content security policy of our pages: scripts only from our own origin or inline with one
// of the page's hashes, nothing framing them, no plug-ins, no <base>. Pictures, media and
// connections reach any http(s) address, since peers' files, the chat cloud and the upload
// targets are named at run time; frames show only http(s) pages (mini programs, agreement pages).
// `compiles_strings` lets scripts compile source text, which a bundled vendor runtime does.
std::string content_security_policy(std::span<const CspHash> hashes, bool compiles_strings);

// The "'sha256-…'" source of a script's text, as the policy lists it.
std::string script_hash_source(std::string_view script);

// The hash sources of the inline scripts (<script> elements without a src) of an HTML page.
std::vector<std::string> inline_script_hashes(std::string_view html);

struct HeaderField {
  std::string name;
  std::string value;
  bool operator==(const HeaderField&) const = default;
};

// Every answer of our scheme: its cross-origin and caching headers, the framing refusal and the
// policy for the path that was served.
std::vector<HeaderField> app_response_headers(const AssetProvider& assets,
                                              std::string_view served_key);

}  // namespace velm::shell
