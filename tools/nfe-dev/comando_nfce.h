// The NFC-e of a stored sale, built from its rows by the NFC-e module (nfe-dev nfce).
#pragma once

namespace nfedev {

// nfe-dev nfce SALE_ID --db FILE [--pfx F --senha S]: prints the document; alerts on stderr.
int Nfce(int argc, char** argv);

}  // namespace nfedev
