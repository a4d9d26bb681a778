// Stand-in of the Summit System's timer library for the tests. Its "timers" are the lines
// of summit_timer_records.txt in the folder given at initialisation, one record a line:
// event number, record kind, bib text and time text separated by blanks. Each line is handed
// out once. Port 99 cannot be opened.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
std::string folder;
long consumed = 0;  // bytes of the file already handed out
bool communicating = false;
int stops = 0;
}  // namespace

extern "C" {

int dll_initialize_dll_task(int* mode, const char* raceFolder) {
    folder = raceFolder ? raceFolder : "";
    consumed = 0;
    return mode ? *mode : 0;
}

int dll_set_number_of_timers(int* count) { return count ? *count : 0; }

int dll_set_comm_port(int* port) { return port && *port != 99 ? 1 : 0; }

int dll_start_communicating_with_timers() {
    communicating = true;
    return 1;
}

int dll_stop_communicating_with_timers() {
    communicating = false;
    ++stops;
    return 1;
}

int dll_disable_timer_reset() { return 1; }

// How often the timers were stopped (tests read it through dlsym).
int summit_stand_in_stops() { return stops; }

int dll_get_next_timer_structure(int* index, void* record) {
    if (!communicating || !record) return 0;
    FILE* f = std::fopen((folder + "summit_timer_records.txt").c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, consumed, SEEK_SET);
    char line[256];
    int result = 0;
    if (std::fgets(line, sizeof line, f)) {
        consumed = std::ftell(f);
        unsigned event = 0;
        char kind = 0;
        char bib[20] = "", time[32] = "";
        if (std::sscanf(line, "%u %c %19s %31s", &event, &kind, bib, time) == 4) {
            unsigned char* block = static_cast<unsigned char*>(record);
            uint16_t e = static_cast<uint16_t>(event);
            std::memcpy(block + 16, &e, sizeof e);
            block[18] = static_cast<unsigned char>(kind);
            std::strcpy(reinterpret_cast<char*>(block + 258), bib);
            std::strcpy(reinterpret_cast<char*>(block + 278), time);
            if (index) ++*index;
            result = 1;
        }
    }
    std::fclose(f);
    return result;
}

}  // extern "C"
