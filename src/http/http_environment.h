#pragma once
// What the HTTP client takes from a URL's text and from the environment: the
// scheme, the proxy for a request, the trust store's location, and the URL
// as messages show it.

#include <string>

namespace brenvolt {

/// The scheme of `url` in lower case ("https"), or the empty text when the
/// URL does not begin with one.
std::string urlScheme(const std::string& url);

/// The proxy settings for one request, from HTTPS_PROXY or HTTP_PROXY (by the
/// request's scheme) and NO_PROXY, the capitalised name winning over the
/// lower-case one. An empty `Proxy` means a direct connection.
struct ProxySettings {
  std::string Proxy;
  std::string NoProxy;
};
ProxySettings proxyForScheme(const std::string& scheme);

/// Where certificates are trusted from beyond the TLS library's defaults:
/// SSL_CERT_FILE and SSL_CERT_DIR, as OpenSSL programs read them. Empty when
/// unset. The defaults are libcurl's CA bundle: the distribution's on Linux;
/// in the Mac build macOS's own /etc/ssl/cert.pem, the system roots, compiled
/// into libcurl by scripts/lib/cross_dependencies.sh. Roots that exist only
/// in a Mac's Keychain (added by an administrator or a profile) are not seen.
struct TrustSettings {
  std::string CertificateFile;
  std::string CertificateFolder;
};
TrustSettings trustFromEnvironment();

/// `url` with any password replaced by "***", for messages.
std::string redactURL(const std::string& url);

} // namespace brenvolt
