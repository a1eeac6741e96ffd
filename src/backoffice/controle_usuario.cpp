#include "backoffice/controle_usuario.h"

#include "core/campos_json.h"
#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/db/texto_busca.h"
#include "core/dm.h"
#include "core/formatacao.h"
#include "core/formato_br.h"
#include "core/resource_sql.h"
#include "shell/login.h"
#include "sync/sincronizacao_auth.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"

namespace kv::backoffice {

namespace {

using kv::core::DM;

const char* const kUnidadeControleUsuario = "frame.usuario.controle";

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

std::string Minusculas(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

TAcessoDispositivo Recusa(TAcessoDispositivo::Tipo tipo, const QString& mensagem, const char* kind) {
  TAcessoDispositivo r;
  r.tipo = tipo;
  r.mensagem = mensagem;
  r.tipoMensagem = QString::fromLatin1(kind);
  return r;
}

// The stored login of a server user id, empty when this device never saw that user.
std::string UsuarioLogadoExistente(const std::string& usuarioIdpk) {
  long long id = 0;
  if (!kv::core::TryStrToInt64(Trim(usuarioIdpk), id)) return {};
  db::Query q(DM().conexaoLeitura);
  q.SetSQL("select usuario_idpk from usuario_logado where usuario_idpk = :usuario");
  q.ParamByName("usuario").SetValue(db::Value(id));
  q.Open();
  return q.Eof() ? std::string() : q.FieldByName("usuario_idpk").AsString();
}

// The engine works for the user and company just opened.
void ApontarSincronizacao() {
  if (!kv::sync::SincronizacaoCriada()) return;
  const auto u = kv::core::Usuario().DadosUsuario();
  kv::sync::Sincronizacao().SetUsuarioIdpk(u.Idpk);
  kv::sync::Sincronizacao().SetEmpresaIdpk(u.EmpresaAbertaIdpk);
}

}  // namespace

QString MensagemSemContaOffline() { return kv::shell::MensagemReautenticacaoOffline(); }

std::vector<TUsuarioLogadoLinha> ConsultarUsuariosLogados(int pular, const std::string& busca, int pagina) {
  std::string sql = "SELECT FIRST " + std::to_string(pagina < 1 ? 1 : pagina) + " SKIP " +
                    std::to_string(pular < 0 ? 0 : pular) +
                    " nome, email, usuario_idpk, usu_imagem_perfil from usuario_logado "
                    "left outer join usuario on usu_idpk = usuario_idpk";
  // Cut to the wider of the name and the e-mail: a pasted text longer than them would make the engine
  // refuse the statement.
  constexpr int kLargura = 80;
  const std::string texto = Minusculas(kv::core::RemoverAcentos(
      db::TextoBusca(QString::fromStdString(Trim(busca)), kLargura).toStdString()));
  if (!texto.empty())
    sql += " where (lower(" + kv::core::AplicarCollateSemAcento("nome") + ") like " + db::ParametroBusca("busca", kLargura) +
           " or lower(" + kv::core::AplicarCollateSemAcento("email") + ") like " + db::ParametroBusca("busca", kLargura) + ")";
  sql += " order by nome asc";
  db::Query q(DM().conexaoLeitura);
  q.SetSQL(sql);
  if (!texto.empty()) q.ParamByName("busca").SetValue("%" + texto + "%");
  q.Open();
  std::vector<TUsuarioLogadoLinha> linhas;
  while (!q.Eof()) {
    linhas.push_back({q.FieldByName("usuario_idpk").AsString(), q.FieldByName("nome").AsString(),
                      q.FieldByName("email").AsString(), q.FieldByName("usu_imagem_perfil").AsString()});
    q.Next();
  }
  return linhas;
}

TAcessoDispositivo AcessarDispositivo(const std::string& email, const std::string& senha, bool online) {
  if (Trim(email).empty() || Trim(senha).empty())
    return Recusa(TAcessoDispositivo::CamposVazios, kv::shell::MensagemCamposVazios(), "erro");

  if (!online) {
    const std::string usuario = kv::shell::UsuarioLogadoOffline(email, senha);
    // Mends: when the probe got an answer it could not read, the device has internet; the offline notice
    // would blame the connection and the typed data, so the unreadable answer is named instead.
    if (usuario.empty())
      return Recusa(TAcessoDispositivo::SemContaOffline,
                    QString::fromStdString(kv::sync::TextoServidorIndisponivel(MensagemSemContaOffline().toStdString())),
                    "aviso");
    kv::core::Usuario().AbrirUsuario(usuario);
    ApontarSincronizacao();
    TAcessoDispositivo r;
    r.tipo = TAcessoDispositivo::CarregarEmpresa;
    return r;
  }

  if (!kv::sync::SincronizacaoCriada())
    return Recusa(TAcessoDispositivo::Recusado, kv::shell::MensagemLoginRecusado(), "erro");
  kv::core::Json payload = {{"email", email}, {"senha", senha}, {"sistema_idpk", 1}};
  const auto resposta = kv::sync::Sincronizacao().Autenticar(&payload, true);
  // An answer that could not be read is not a refusal of the credentials.
  if (!resposta && kv::sync::LoginNaoCompreendido())
    return Recusa(TAcessoDispositivo::Recusado, QString::fromStdString(kv::sync::MensagemRespostaNaoCompreendida()),
                  "aviso");
  if (!resposta || kv::core::PegarJsonTexto(*resposta, "status") != "sucesso")
    return Recusa(TAcessoDispositivo::Recusado, kv::shell::MensagemLoginRecusado(), "erro");

  const std::string usuarioIdpk = kv::core::PegarJsonTexto(*resposta, "usu_idpk");
  TAcessoDispositivo r;
  if (!UsuarioLogadoExistente(usuarioIdpk).empty()) {
    auto& usuario = kv::core::Usuario();
    usuario.AtualizarDadosUsuarioReautenticacao(senha, kv::core::PegarJsonTexto(*resposta, "token"), usuarioIdpk);
    usuario.AbrirUsuario(usuarioIdpk);
    r.tipo = TAcessoDispositivo::CarregarEmpresa;
  } else {
    // The failure's own message, in the operator's words (an engine's raw text goes to the log only).
    std::string erro;
    // The companies stored from here charge on Saturdays, not on Sundays or holidays.
    const kv::shell::TGravacaoLogin gravacao{kUnidadeControleUsuario, kUnidadeControleUsuario, true, true};
    if (!kv::shell::SalvarLogin(*resposta, true, senha, gravacao, &erro))
      return Recusa(TAcessoDispositivo::FalhaGravacao, QString::fromStdString(erro), "erro");
    r.tipo = TAcessoDispositivo::PrimeiraSincronizacao;
  }
  ApontarSincronizacao();
  return r;
}

}  // namespace kv::backoffice
