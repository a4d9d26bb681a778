#pragma once
// The resources a workstation takes from its server at race open, as far as it lacks them: the
// picture of its status screen ("qvclient.bmp"), the help file ("QVServer.chm", fetched again
// when the server's differs in size) and the boxes' siren ("siren.wav"). They go to the
// workstation's own folder (client_settings.h), shared by every server, where the status
// screen and the sound output look when the program's folder has none.

#include <filesystem>
#include <string>

class TCPClient;

// Fetches what the folder lacks; a file the server does not have is left out.
void fetchSharedResources(TCPClient& link, const std::filesystem::path& folder);

// The file to play for a sound: the one named, else the copy of its name fetched into the
// workstation's folder.
std::filesystem::path workstationSoundFile(const std::string& path);
