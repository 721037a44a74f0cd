/*
 * Holds the icons as SVG source in string literals, which last for the whole run, so code such as
 * app_button can keep views of them. Each is stroked 2 units wide without a fill inside its own
 * viewBox, so the line's thickness on screen depends on that box as well as on the drawn size.
 */
#include "app/icons.h"

namespace app::icons {

const std::string_view moon =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0.58 0.58 22.85 22.85" fill="none" stroke="black" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M20.95 12.95A9 9 0 1 1 11.05 3.05A7 7 0 0 0 20.95 12.95Z"/></svg>)svg";

const std::string_view sun =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-1.42 -1.42 26.85 26.85" fill="none" stroke="black" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><circle cx="12" cy="12" r="6"/><path d="M12 1V3M12 21V23M1 12H3M21 12H23M4.22 4.22L5.64 5.64M18.36 18.36L19.78 19.78M4.22 19.78L5.64 18.36M18.36 5.64L19.78 4.22"/></svg>)svg";

// The clip reaches above y = 0, hence the negative origin; the box is 26 by 31, so unlike the
// others it is not square.
const std::string_view clipboard =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-1 -4 26 31" fill="none" stroke="black" stroke-width="2" stroke-linecap="round"><path d="M16 1H19A2 2 0 0 1 21 3V23A2 2 0 0 1 19 25H5A2 2 0 0 1 3 23V3A2 2 0 0 1 5 1H8"/><rect x="8" y="-1" width="8" height="4" rx="1"/></svg>)svg";

// The rear sheet is an open path that stops short of the front one, leaving a gap between them.
const std::string_view copy =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="1.57 1.57 20.85 20.85" fill="none" stroke="black" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="9" y="9" width="12" height="12" rx="2"/><path d="M6 15H5A2 2 0 0 1 3 13V5A2 2 0 0 1 5 3H13A2 2 0 0 1 15 5V6"/></svg>)svg";

const std::string_view pipette =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="1.5 1.5 22 22" fill="none" stroke="black" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="M14.5 6.5L18 3A2.12 2.12 0 0 1 21 6L17.5 9.5M12.5 4.5L19.5 11.5M13.9 7.9L4.5 17.3L3 21L6.7 19.5L16.1 10.1"/></svg>)svg";

const std::string_view panel =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="1.5 1.5 21 21" fill="none" stroke="black" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><rect x="3" y="4" width="18" height="16" rx="2"/><path d="M14 4V20"/></svg>)svg";

}  // namespace app::icons
