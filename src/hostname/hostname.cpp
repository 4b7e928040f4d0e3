/*
 * Turns host strings into one canonical form and compares them. NormalizeHost strips blanks,
 * scheme, user info, path and slashes. DNSForm lower-cases the name part and drops a trailing dot,
 * with nameEnd keeping the port apart. SameHost compares DNS forms, SameServer also drops the
 * scheme's default port, and HostListed applies SameServer with "https" to each list entry.
 */
#include "hostname/hostname.hpp"

#include "core/strings.hpp"
#include "url/url.hpp"

namespace kov::hostname {

std::string NormalizeHost(std::string_view host) {
  std::string_view h = core::TrimSpace(host);
  if (h.empty()) return "";
  if (h.find("://") != std::string_view::npos) {
    // The URL parser drops user info and path; when it finds no host, the scheme prefixes are cut
    // by hand below.
    if (auto u = url::Parse(h); u && !u->Host.empty()) return u->Host;
  }
  if (h.starts_with("https://")) h.remove_prefix(8);
  if (h.starts_with("http://")) h.remove_prefix(7);
  while (!h.empty() && h.front() == '/') h.remove_prefix(1);
  while (!h.empty() && h.back() == '/') h.remove_suffix(1);
  return std::string(h.substr(0, h.find('/')));
}

namespace {

// Where the name of a normalised host ends: its port (":<port>") follows,
// after the name's only ":" or an IPv6 literal's "]".
std::size_t nameEnd(std::string_view h) {
  if (h.starts_with('[')) {
    if (auto close = h.find(']'); close != std::string_view::npos) return close + 1;
  } else if (auto colon = h.find(':'); colon != std::string_view::npos &&
                                       h.find(':', colon + 1) == std::string_view::npos) {
    return colon;
  }
  return h.size();
}

}  // namespace

std::string DNSForm(std::string_view host) {
  std::string h = NormalizeHost(host);
  std::size_t nameEnd = hostname::nameEnd(h);
  std::string name = core::ToLower(std::string_view(h).substr(0, nameEnd));
  // A lone "." is kept, so it never becomes empty.
  if (name.size() > 1 && name.back() == '.') name.pop_back();
  return name + h.substr(nameEnd);
}

bool SameHost(std::string_view a, std::string_view b) {
  std::string x = DNSForm(a);
  // Without the empty check, two blank hosts would count as the same.
  return !x.empty() && x == DNSForm(b);
}

bool SameServer(std::string_view a, std::string_view b, std::string_view scheme) {
  std::string_view port = core::EqualFold(scheme, "https") ? ":443" : core::EqualFold(scheme, "http") ? ":80" : "";
  auto form = [&](std::string_view host) {
    std::string h = DNSForm(host);
    // For "https", "gl.corp.test:443" ends in ":443" after its name, so it becomes "gl.corp.test".
    if (!port.empty() && std::string_view(h).substr(nameEnd(h)) == port) h.resize(h.size() - port.size());
    return h;
  };
  std::string x = form(a);
  return !x.empty() && x == form(b);
}

bool HostListed(const core::Result<std::vector<std::string>>& hosts, std::string_view host) {
  if (!hosts) return false;
  for (const auto& h : *hosts) {
    if (SameServer(h, host, "https")) return true;
  }
  return false;
}

}  // namespace kov::hostname
