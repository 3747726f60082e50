#pragma once
// What the program says about itself. The addresses are placeholders under a reserved domain.

namespace textmason {

inline constexpr const char* kProductName = "Textmason";
inline constexpr const char* kProductVersion = "2.0.0.7";
inline constexpr const char* kCopyright = "\u00A9 2026 the Textmason developers";
inline constexpr const char* kContactMail = "textmason@example.org";
inline constexpr const char* kProductSite = "textmason.example.org";  // a host name, no scheme
inline constexpr const char* kProductWebPage = "http://textmason.example.org/";

}  // namespace textmason
