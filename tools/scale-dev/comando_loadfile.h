// scale-dev loadfile: the label-scale load files of one format, from a local database (filled as the
// settings screen's "Gerar arquivo" fills them) or from a JSON load.
#pragma once

namespace kv::scaledev {

// argv[1] is "loadfile"; answers the exit status (0 written, 1 refused or failed, 2 usage).
int ComandoLoadfile(int argc, char** argv);

}  // namespace kv::scaledev
