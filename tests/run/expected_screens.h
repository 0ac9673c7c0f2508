// The banner and the usage screen as the console shows them, each colour
// change written "{fg,bg}" as the fake host records it.
#pragma once

#include <string>
#include <string_view>

namespace tidemark::testing {

inline const std::string kColoredBanner = " \n \n{0,11}-=-=TIDEMARK v1.6=-=-{7,0} \n";

inline const std::string kColoredUsage =
    "{15,0}    Usage:  TIDEMARK options...\n{7,0}"
    "-A [Pack all msg bases on this path]\n"
    "-B [Delete Backup files]\n"
    "-F [<arg> is control file for truncate, pack, etc.]\n"
    "-H [<arg> will be highest msg base processed by -A command]\n"
    "-P [<arg> is valid pathname to msg bases i.e. -pC:\\BULLS\\]\n"
    "-Q [Quiet screen...send as first parameter]\n"
    "-S [Shut up! (no logfile entries)]\n"
    "-V [Verify deleted msgs present before packing]\n"
    "{15,0}    Control file commands:\n{7,0}"
    "# Path All (Address all msgs to All as public msgs)\n"
    "# Path Both UserName (Kill all msgs from/to UserName)\n"
    "# Path Contents Filename (Kill all msgs containing a phrase in Filename)\n"
    "# Path Date_Delete #Days (Delete all msgs #Days old or older)\n"
    "# Path From UserName (Kill all msgs from UserName)\n"
    "# Path Kill Subject (Kill all msgs with Subject in subject)\n"
    "# Path Received (Kill all received msgs)\n"
    "# Path Switch <AKA> or <SYSOP> (Change <?> to the other)\n"
    "# Path Truncate #Msgs_Left (Truncate to #Msgs_Left msgs)\n"
    "# Path UserKill UserName (Kill all msgs to UserName)\n"
    "{12,0}          Aborting...{7,0}";

// What a console that shows no colours gets: the text without the markers.
inline std::string WithoutColors(std::string_view colored) {
  std::string text;
  for (std::size_t i = 0; i < colored.size(); ++i) {
    if (colored[i] == '{') {
      i = colored.find('}', i);
    } else {
      text += colored[i];
    }
  }
  return text;
}

}  // namespace tidemark::testing
