// The fiscal component's commands of nfe-dev: signing a note, checking a signature, reading a PFX.
#pragma once

namespace nfedev {

// nfe-dev sign FILE --pfx F --senha S [--csc C --idcsc N] [--ini FILE]: prints the signed note.
int Assinar(int argc, char** argv);
// nfe-dev verify FILE: "assinatura válida", or the reason and exit status 1.
int Verificar(int argc, char** argv);
// nfe-dev cert F.pfx --senha S: the certificate's data.
int Certificado(int argc, char** argv);

}  // namespace nfedev
