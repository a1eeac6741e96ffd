// Signing in on this device: the sign-in with e-mail and password, the local write of a login answer
// (the user, the stored login, the user's companies and company links), and the re-login of the open
// user online (a new server login) or offline (against the stored login).
//
// Invariants:
// - Blank e-mail or password never reaches the server.
// - SalvarLogin writes all its rows in one transaction or none; at most one stored login is open
//   afterwards (the signed-in one).
// - A re-login that gets no answer while the server is offline never signs the user out; only the
//   stored e-mail and password, compared without surrounding blanks, open the user offline.
// These routines run on workers; they touch no screen. Their outcome carries the operator's message.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "core/resource_json.h"

namespace kv::shell {

using kv::core::Json;

struct TResultadoLogin {
  enum Tipo { Aceito, CamposVazios, SemConexao, Recusado, AceitoOffline, RecusadoOffline, NaoGravado };
  Tipo tipo = Recusado;
  QString mensagem;      // the toast, empty when accepted
  QString tipoMensagem;  // toast kind
  std::optional<Json> resposta;
  bool Ok() const { return tipo == Aceito || tipo == AceitoOffline; }
};

// The toasts of the sign-in and re-login flows.
QString MensagemCamposVazios();
QString MensagemSemConexao();
QString MensagemLoginRecusado();
QString MensagemServidorSemResposta();
QString MensagemCertificadoRecusado();
// A failure of the sign-in itself (the database, for instance): never reported as wrong credentials,
// and never with the failure's own text (that goes to the log).
QString MensagemErroAcesso();
QString MensagemSenhaIncorreta(const QString& nomeUsuario);
QString MensagemReautenticacaoOffline();

// Who stores a login answer: the names its failures are logged under, and whether the stored companies
// take the device-user control's charging days (Saturdays, not Sundays or holidays) in place of the
// answer's.
struct TGravacaoLogin {
  std::string unidade = "frame.login";  // the failed write as a whole
  std::string componente = "FrmLogin";  // each failed company-link write
  bool diasCobrancaControleUsuario = false;
  // The user control's writer: only the company write has a tag of its own, and a failure of the whole
  // is logged by the transaction ("ExecInTransaction"); the sign-in tags every step and "SalvarLogin".
  bool registroDaTransacao = false;
  // The answer is the cached login: the user, company, line of business, slug and link rows the device
  // already holds keep what they have (the synchronisation keeps them current); only missing rows and the
  // sign-in's own columns (the stored login, the typed password, the default link) are written.
  bool respostaDoCache = false;
};

// Stores a login answer; opens the user when asked. `senha` is the typed password. False (logged under
// "SalvarLogin" with the writer's unit) when the write failed; the rows are then as before and `erro`,
// when given, receives the failure's message in the operator's words (the raw cause is in the log).
bool SalvarLogin(const Json& resposta, bool abrirUsuario, const std::string& senha,
                 const TGravacaoLogin& gravacao = {}, std::string* erro = nullptr);

// The stored login that an offline sign-in opens: the e-mail and password compared without their
// surrounding blanks; empty when none matches.
std::string UsuarioLogadoOffline(const std::string& email, const std::string& senha);

// The sign-in: checks the fields, asks whether the server is online, logs in and stores the answer
// (opening the user). An accepted login whose answer could not be stored is NaoGravado, said as an
// answer not understood.
TResultadoLogin Acessar(const std::string& email, const std::string& senha);

// The re-login of the open user (`nomeUsuario` for the message): online a forced new login whose
// accepted answer stores the new password and token; offline the stored login, which opens that user.
TResultadoLogin Reautenticar(const std::string& email, const std::string& senha, const QString& nomeUsuario);

}  // namespace kv::shell
