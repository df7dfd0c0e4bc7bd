// A private mount namespace with a tmpfs at /mnt/sd, entered before main,
// so the day/night log file of the tests never touches the host's /mnt.
#ifndef ISPALG_ASSIST_SD_CARD_H
#define ISPALG_ASSIST_SD_CARD_H

#include <string>

namespace sd_card {

constexpr const char *kLog = "/mnt/sd/CDS.txt";

bool ready();
// The log file's content ("" when it does not exist).
std::string log();
bool log_exists();
// Makes the card read-only, so the log file cannot be opened.
bool write_protect();
// The library's own object of this name (not a program's copy).
void *library_object(const char *name);

} // namespace sd_card

#endif
