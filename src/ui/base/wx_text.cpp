#include "ui/base/wx_text.h"

#include "platform/text_encoding.h"

wxString toWxText(const std::string& text) { return wxString::FromUTF8(platform::win1252ToUtf8(text)); }

std::string fromWxText(const wxString& text) { return platform::utf8ToWin1252(text.utf8_string()); }
