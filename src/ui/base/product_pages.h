#pragma once
// The program's own web pages, opened from the status screens. No address is built in: each
// is a setting; while it is unset a click says which setting to fill in.

inline constexpr const char* kHomePageSetting = "Home page URL";
inline constexpr const char* kUpdatesPageSetting = "Updates page URL";

// Opens the page the setting names, or tells that the setting is empty.
void openProductPage(const char* setting);
