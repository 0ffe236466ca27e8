/*
 * Works out what a request needs from its URL's text and from the process environment, which is
 * read afresh on each call. urlScheme gives the lower-case scheme that proxyForScheme compares
 * exactly, so a scheme in capitals would find no proxy. redactURL searches the text without a full
 * parse and returns it unchanged when it finds no password.
 */
#include "http/http_environment.h"

#include <cstdlib>

namespace brenvolt {

namespace {

bool isSchemeStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isSchemeChar(char c) {
  return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

/// The first of the two variables that is set and not empty.
std::string environmentValue(const char* capitalised, const char* lowerCase) {
  for (const char* name : {capitalised, lowerCase}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

} // namespace

std::string urlScheme(const std::string& url) {
  size_t colon = url.find(':');
  // Past the first two tests at least one character stands before the colon, so url[0] exists.
  if (colon == std::string::npos || colon == 0 || !isSchemeStart(url[0])) return {};
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    if (!isSchemeChar(c)) return {};
    scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return scheme;
}

std::string redactURL(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return url;
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  if (end == std::string::npos) end = url.size();
  // The user information ends at the authority's last "@": a password may
  // itself hold one when it wasn't escaped.
  size_t at = url.rfind('@', end - 1);
  if (at == std::string::npos || at < start) return url;
  size_t colon = url.find(':', start);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

ProxySettings proxyForScheme(const std::string& scheme) {
  ProxySettings settings;
  if (scheme == "https") settings.Proxy = environmentValue("HTTPS_PROXY", "https_proxy");
  if (scheme == "http") settings.Proxy = environmentValue("HTTP_PROXY", "http_proxy");
  settings.NoProxy = environmentValue("NO_PROXY", "no_proxy");
  return settings;
}

TrustSettings trustFromEnvironment() {
  TrustSettings settings;
  // A variable set but empty gives the same empty text as an unset one.
  if (const char* file = std::getenv("SSL_CERT_FILE")) settings.CertificateFile = file;
  if (const char* folder = std::getenv("SSL_CERT_DIR")) settings.CertificateFolder = folder;
  return settings;
}

} // namespace brenvolt
