// The users signed in on this device (table usuario_logado) and the sign-in of one of them: the page
// of stored logins for the device-user and signed-in-users screens, the sign-in online (the server
// decides; a newly seen user is stored with the companies the answer brings) or offline (the stored
// login decides), and the removal of a stored login.
//
// Invariants:
// - A refusal (blank fields, wrong password online or offline, a failed write) changes no stored login
//   and opens nobody; the operator's message comes with the outcome.
// - Online the password is stored exactly as typed; offline the e-mail and password are compared
//   without their surrounding blanks, and only a login stored by an earlier online sign-in opens.
// - An accepted sign-in leaves exactly that user open and tells the caller where the program goes on:
//   the company load for a user seen before, the first full download for a new one.
// These routines run on workers and touch no screen.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace kv::backoffice {

struct TUsuarioLogadoLinha {
  std::string Idpk, Nome, Email, ImagemPerfil;
};

// Stored logins ordered by name, `pagina` at a time after the first `pular`; a search text that is
// not blank narrows them to names or e-mails containing it, ignoring accents and case.
std::vector<TUsuarioLogadoLinha> ConsultarUsuariosLogados(int pular, const std::string& busca = {}, int pagina = 15);

struct TAcessoDispositivo {
  enum Tipo { CamposVazios, Recusado, SemContaOffline, FalhaGravacao, CarregarEmpresa, PrimeiraSincronizacao };
  Tipo tipo = Recusado;
  QString mensagem;      // the toast when refused
  QString tipoMensagem;  // its kind
  bool Ok() const { return tipo == CarregarEmpresa || tipo == PrimeiraSincronizacao; }
};

// The device's sign-in ("Acessar"). `online` is the server test's answer, asked by the caller.
TAcessoDispositivo AcessarDispositivo(const std::string& email, const std::string& senha, bool online);

// Message of a sign-in offline that matched no stored login.
QString MensagemSemContaOffline();

}  // namespace kv::backoffice
