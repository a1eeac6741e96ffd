// The fiscal component's commands of nfe-dev: signing a note, checking a signature, reading a PFX.
#pragma once

namespace nfedev {

// nfe-dev sign FILE --pfx F --senha S [--csc C --idcsc N] [--ini FILE]: prints the signed note.
int Assinar(int argc, char** argv);
// nfe-dev verify FILE: "assinatura válida", or the reason and exit status 1.
int Verificar(int argc, char** argv);
// nfe-dev autorizar FILE --pfx F --senha S [--ini F]: sends the note, prints status, reason, protocol.
int Autorizar(int argc, char** argv);
// nfe-dev consultar KEY --pfx F --senha S [--ini F]: the authority's status and protocol of a key.
int Consultar(int argc, char** argv);
// nfe-dev cancelar FILE "justificativa" --pfx F --senha S [--ini F]: sends the cancellation event of
// an authorised note, prints the event's status, reason and protocol.
int Cancelar(int argc, char** argv);
// nfe-dev cert F.pfx --senha S: the certificate's data.
int Certificado(int argc, char** argv);

}  // namespace nfedev
