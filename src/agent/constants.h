#pragma once
#include <string_view>

#ifndef QF_SITE_DOMAIN
#define QF_SITE_DOMAIN "quillfen.fr"
#endif
#ifndef QF_PLATFORM_TEXT
#define QF_PLATFORM_TEXT "linux/amd64"
#endif
// The IEEE registry's host; the paths of its lists are in vendors/registry_lists.h.
#ifndef QF_OUI_REGISTRY_BASE
#define QF_OUI_REGISTRY_BASE "https://standards-oui.ieee.org"
#endif

namespace qf {

inline constexpr std::string_view kAgentName = "Quillfen Network Agent";
inline constexpr std::string_view kVersion = "1.0.0";
inline constexpr std::string_view kPlatform = QF_PLATFORM_TEXT;
inline constexpr std::string_view kPrivacy = "local-only";
inline constexpr std::string_view kListenAddress = "127.0.0.1:51337";
inline constexpr std::string_view kListenHost = "127.0.0.1";
// The other address of localhost, held as well so that no other program can answer there.
inline constexpr std::string_view kListenHostV6 = "::1";
inline constexpr unsigned short kListenPort = 51337;
inline constexpr std::string_view kSiteDomain = QF_SITE_DOMAIN;
inline constexpr std::string_view kOuiRegistryBase = QF_OUI_REGISTRY_BASE;
inline constexpr std::string_view kDataFolderParent = "Quillfen";
inline constexpr std::string_view kDataFolder = "NetworkAgent";

}  // namespace qf
