#include "shell/local_address_rules.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "shell/json.h"

namespace velm::shell {
namespace {

constexpr std::string_view kOctet = "[0-9]+";

// The start of an address up to its host: scheme, "//" and any user information.
constexpr std::array<std::string_view, 2> kSchemePrefixes = {"^https?://([^/?#]*@)?",
                                                             "^wss?://([^/?#]*@)?"};

// What may follow a whole host.
constexpr std::string_view kHostEnd = "[:/?#]";

// IPv4 blocks by their leading octets, written as patterns of the web view's dotted decimal
// form; the octets not given are any.
struct Ipv4Block {
  std::string_view leading;  // pattern of the leading octets, each followed by "\\."
  int octets;                // how many octets `leading` covers
};

constexpr std::array<Ipv4Block, 25> kIpv4Blocks = {{
    {"0\\.", 1},                 // "this network", 0.0.0.0/8
    {"10\\.", 1},                // private
    {"100\\.6[4-9]\\.", 2},      // shared address space, 100.64.0.0/10
    {"100\\.[7-9][0-9]\\.", 2},  //
    {"100\\.1[01][0-9]\\.", 2},  //
    {"100\\.12[0-7]\\.", 2},     //
    {"127\\.", 1},               // loopback
    {"169\\.254\\.", 2},         // link-local
    {"172\\.1[6-9]\\.", 2},      // private, 172.16.0.0/12
    {"172\\.2[0-9]\\.", 2},      //
    {"172\\.3[01]\\.", 2},       //
    {"192\\.0\\.0\\.", 3},       // protocol assignments
    {"192\\.0\\.2\\.", 3},       // documentation
    {"192\\.31\\.196\\.", 3},    // AS112
    {"192\\.52\\.193\\.", 3},    // AMT
    {"192\\.88\\.99\\.", 3},     // 6to4 relay anycast
    {"192\\.168\\.", 2},         // private
    {"192\\.175\\.48\\.", 3},    // direct delegation AS112
    {"198\\.1[89]\\.", 2},       // benchmarking, 198.18.0.0/15
    {"198\\.51\\.100\\.", 3},    // documentation
    {"203\\.0\\.113\\.", 3},     // documentation
    {"22[4-9]\\.", 1},           // multicast, 224.0.0.0/4
    {"23[0-9]\\.", 1},           //
    {"24[0-9]\\.", 1},           // reserved, 240.0.0.0/4, and the broadcast address
    {"25[0-5]\\.", 1},           //
}};

// IPv6 blocks as patterns of the start of the bracketed, compressed form.
constexpr std::array<std::string_view, 15> kIpv6Blocks = {
    "\\[::",                       // ::/8 with unspecified, loopback, IPv4-mapped and -compatible
    "\\[[0-9a-f][0-9a-f]?:",       // the rest of ::/8
    "\\[64:ff9b:",                 // IPv4/IPv6 translation
    "\\[100::",                    // discard-only
    "\\[2001::",                   // IETF protocol assignments, 2001::/23 (Teredo and more)
    "\\[2001:[0-9a-f][0-9a-f]?:",  //
    "\\[2001:[01][0-9a-f][0-9a-f]:",        //
    "\\[2001:db8:",                         // documentation
    "\\[2002:",                             // 6to4
    "\\[3fff::",                            // documentation, 3fff::/20
    "\\[3fff:[0-9a-f][0-9a-f]?[0-9a-f]?:",  //
    "\\[5f00:",                             // segment routing
    "\\[f[cd][0-9a-f][0-9a-f]:",            // unique local
    "\\[fe[89a-f][0-9a-f]:",                // link-local and site-local
    "\\[ff[0-9a-f][0-9a-f]:",               // multicast
};

// Local names, with or without the root's trailing dot.
constexpr std::array<std::string_view, 2> kLocalNames = {"([^/?#:@]*\\.)?localhost\\.?",
                                                         "[^/?#:@]*\\.local\\.?"};

std::string ipv4_host(const Ipv4Block& block) {
  std::string host(block.leading);
  for (int octet = block.octets; octet < 4; ++octet) {
    host += kOctet;
    if (octet < 3) host += "\\.";
  }
  return host;
}

std::string escaped(std::string_view text) {
  constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
  std::string out;
  for (char c : text) {
    if (kSpecial.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

Json rule(std::string url_filter, std::string_view action) {
  return Json{{"trigger", {{"url-filter", std::move(url_filter)}}}, {"action", {{"type", action}}}};
}

// The origin as the web view writes it, with the web-socket origin of the same host.
std::vector<std::string> exempt_forms(std::string_view origin) {
  while (origin.ends_with('/')) origin.remove_suffix(1);
  std::vector<std::string> forms;
  std::string lower;
  for (char c : origin) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower.starts_with("http://")) {
    forms = {lower, "ws://" + lower.substr(7)};
  } else if (lower.starts_with("https://")) {
    forms = {lower, "wss://" + lower.substr(8)};
  }
  return forms;
}

}  // namespace

std::string local_address_block_rules(std::span<const std::string> exempt_origins) {
  std::vector<std::string> hosts;
  for (const Ipv4Block& block : kIpv4Blocks)
    hosts.push_back(ipv4_host(block) + std::string(kHostEnd));
  for (std::string_view block : kIpv6Blocks) hosts.emplace_back(block);
  for (std::string_view name : kLocalNames)
    hosts.push_back(std::string(name) + std::string(kHostEnd));

  Json rules = Json::array();
  for (std::string_view prefix : kSchemePrefixes) {
    for (const std::string& host : hosts)
      rules.push_back(rule(std::string(prefix) + host, "block"));
  }
  for (const std::string& origin : exempt_origins) {
    // The web view writes addresses in ASCII (names in punycode), so an origin that is not
    // ASCII matches none of its loads; it is left out, and it may not be UTF-8 at all.
    if (!std::ranges::all_of(origin, [](unsigned char c) { return c < 0x80; })) continue;
    for (const std::string& form : exempt_forms(origin)) {
      rules.push_back(rule("^" + escaped(form) + "[/?#]", "ignore-previous-rules"));
    }
  }
  return rules.dump();
}

}  // namespace velm::shell
