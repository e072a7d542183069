#pragma once
// The maker's notice lines shown in the banner and on the notice screen,
// and the two blocks of them that both show.

#include <string_view>

#include "record/version.hpp"

namespace orvelant::notice {

inline constexpr std::string_view kCopyright = "(c) Orvelant authors";
inline constexpr std::string_view kLicence = "Released under the terms in LICENSE.";
inline constexpr std::string_view kProduct = "Orvelant " ORVELANT_VERSION_MAJOR_MINOR;
inline constexpr std::string_view kQuestions = "Questions and reports: see README.";
inline constexpr std::string_view kHelp = "Type ? or ?? at the file prompt for help.";
inline constexpr std::string_view kLicenceHelp = "Type LICENSE at the file prompt for the notice.";
inline constexpr std::string_view kVersion = "Version " ORVELANT_VERSION_MAJOR_MINOR;

inline constexpr std::string_view kTitle = " Orvelant NONLINEAR REGRESSION MODELING SOFTWARE";
inline constexpr std::string_view kRule = "~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~";  // 47

// The disclaimer block that the banner and the notice screen share.
inline constexpr std::string_view kDisclaimer[] = {
    " NO CLAIM OR WARRANTY IS MADE WITH",    " RESPECT TO THE FITNESS OF THIS",
    " SOFTWARE FOR A SPECIFIC APPLICATION,", " AND THE RESPONSIBILITY IS ENTIRELY",
    " WITH THE USER FOR ITS INSTALLATION",   " AND FUNCTIONALITY.",
};

}  // namespace orvelant::notice

namespace orvelant {
class Screen;
namespace notice {
// Rule, title and copyright line: the head of the banner and of the notice screen.
void write_head(Screen& out);
// The disclaimer, its closing rule, an empty line and the three help lines.
void write_disclaimer(Screen& out);
}  // namespace notice
}  // namespace orvelant
