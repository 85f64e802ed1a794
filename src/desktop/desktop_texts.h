#pragma once
// The texts the desktop side shows itself (the core sends the texts of its
// own questions along with them).
namespace vorn::desktop {

inline constexpr char kCaption[] = "Tarvind";
inline constexpr char kTrayTip[] = "Orvex Tarvind 1.5";
inline constexpr char kAboutTitle[] = "Orvex Tarvind";

inline constexpr char kMenuAdministrate[] = "&Administrate";
inline constexpr char kMenuAbout[] = "A&bout";
inline constexpr char kMenuAdd[] = "&Add";
inline constexpr char kMenuExit[] = "&Exit";

inline constexpr char kPortDialogTitle[] = "Please choose a free TCP-IP port";
inline constexpr char kPortLabel[] = "Port number:";

inline constexpr char kAddFilter[] = "Config file definition (*.cfg);;All files (*)";

inline constexpr char kAdminClientNotConfigured[] =
    "Administration registry entry isn't configured properly: path to administration module is wrong or missing";
inline constexpr char kAdminClientFailed[] = "Failed to run the Orvex Administrator, please run it from the start menu.";
inline constexpr char kNoSystemTray[] = "No system tray is available: the server runs without its tray icon.";

}  // namespace vorn::desktop
