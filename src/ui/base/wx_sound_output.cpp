#include "ui/base/wx_sound_output.h"

#include <wx/sound.h>
#include <wx/wx.h>

WxSoundOutput& WxSoundOutput::instance() {
    static WxSoundOutput output;
    return output;
}

bool WxSoundOutput::playWave(const std::string& path) {
#if wxUSE_SOUND
    if (!wxFileExists(path)) return false;
    return wxSound::Play(wxString::FromUTF8(path), wxSOUND_ASYNC);
#else
    (void)path;
    return false;
#endif
}

void WxSoundOutput::bell() { wxBell(); }
