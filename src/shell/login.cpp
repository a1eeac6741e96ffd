#include "shell/login.h"

#include "core/campos_json.h"
#include "core/classe_usuario.h"
#include "core/db/record_editor.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/mensagens_erro.h"
#include "sync/sincronizacao_auth.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_interno.h"
#include "sync/sincronizacao_parent.h"

namespace kv::shell {

namespace {

using kv::core::DM;
using kv::core::PegarJsonTexto;

std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

db::Value Chave(const std::string& texto) {
  long long n = 0;
  if (kv::core::TryStrToInt64(Trim(texto), n)) return db::Value(n);
  throw std::runtime_error("Chave inválida: " + texto);
}

// Loads the row by its key for editing, or starts a new one; true when the row was there.
bool Localizar(db::RecordEditor& r, const std::string& coluna, const std::string& chave) {
  if (r.Load({{coluna, Chave(chave)}})) {
    r.Edit();
    return true;
  }
  r.Append();
  return false;
}

// One of the per-link writes: its failure is logged under its own tag and the screen's component name,
// and goes on to the caller.
template <typename F>
void Etapa(const char* tag, const std::string& componente, F&& f) {
  if (!tag) {
    f();
    return;
  }
  try {
    f();
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, tag, componente);
    throw;
  }
}

bool Aceita(const std::optional<Json>& r) { return r && PegarJsonTexto(*r, "status") == "sucesso"; }

// Only the server's refusal of the credentials is a wrong password; an outage of the login service
// (an error status, no answer, an unreadable one) says so.
void NaoAceito(TResultadoLogin& r, const QString& senhaErrada) {
  const bool recusa = kv::sync::RecusaExplicita(r.resposta);
  r.tipo = recusa ? TResultadoLogin::Recusado : TResultadoLogin::SemConexao;
  r.mensagem = recusa                             ? senhaErrada
               : kv::sync::LoginNaoCompreendido() ? QString::fromStdString(kv::sync::MensagemRespostaNaoCompreendida())
                                                  : MensagemServidorSemResposta();
  r.tipoMensagem = QStringLiteral("erro");
}

}  // namespace

QString MensagemCamposVazios() { return QStringLiteral("Desculpe, usuário ou senha não informado."); }
QString MensagemSemConexao() { return QStringLiteral("Dispositivo sem conexão de internet."); }
QString MensagemLoginRecusado() { return QStringLiteral("Desculpe, usuário ou senha não encontrados."); }
QString MensagemServidorSemResposta() {
  return QStringLiteral("O servidor não respondeu ao acesso. Tente novamente em instantes.");
}
QString MensagemErroAcesso() {
  return QStringLiteral("Não foi possível concluir o acesso.\r\nTente novamente em instantes; o motivo ficou "
                        "registrado no log de erros.");
}
QString MensagemCertificadoRecusado() {
  return QStringLiteral("Não foi possível conectar ao servidor: o certificado do servidor foi recusado.");
}
QString MensagemSenhaIncorreta(const QString& nomeUsuario) {
  return QStringLiteral("Desculpe, a senha informada não pertence ao usuário \"") + nomeUsuario + QStringLiteral("\".");
}
QString MensagemReautenticacaoOffline() {
  return QStringLiteral(
      "Dispositivo sem conexão de internet.\r\n\r\nDados informados incorretamente!\r\n"
      "É necessário entrar com uma conta ja adicionada ao PDV!");
}

bool SalvarLogin(const Json& resposta, bool abrirUsuario, const std::string& senha, const TGravacaoLogin& gravacao,
                 std::string* erro) {
  if (!resposta.is_object()) return false;
  const std::string usuarioIdpk = PegarJsonTexto(resposta, "usu_idpk");
  try {
    auto& dm = DM();
    const bool soEmpresa = gravacao.registroDaTransacao;
    dm.ExecInTransaction(dm.transacaoEscrita, [&] {
      const Json* links = resposta.contains("usuario_empresa") && resposta["usuario_empresa"].is_array()
                              ? &resposta["usuario_empresa"]
                              : nullptr;
      const Json* primeiro = links && !links->empty() ? &(*links)[0] : nullptr;
      const Json* usuario = primeiro && primeiro->contains("usuario") && (*primeiro)["usuario"].is_object()
                                ? &(*primeiro)["usuario"]
                                : nullptr;
      const bool temSenha = !Trim(senha).empty();
      // A cached answer is as old as the login it kept: a server row the device already holds may have
      // come in newer with a synchronisation since, whose mark has moved past that change, so writing the
      // cached copy over it would leave the row old for good. Such rows keep what the device has.
      const bool manterExistentes = gravacao.respostaDoCache;

      if (usuario) {
        db::RecordEditor u(dm.conexaoEscrita, &dm.transacaoEscrita, "usuario");
        if (!Localizar(u, "usu_idpk", usuarioIdpk) || !manterExistentes) kv::core::PreencherCamposComJson(u, *usuario);
        u.Set("usu_idpk", Chave(usuarioIdpk));
        if (u.HasField("caminho_imagem_local")) u.Set("caminho_imagem_local", db::Value(std::string()));
        if (temSenha) u.Set("usu_senha", db::Value(senha));
        u.Post();
      }

      // Only one stored login is open: the one signing in. AbrirUsuario (below) closes only the user it
      // has loaded; with none loaded it closes the first open row it reads, which, once this row is
      // marked open, may be this very one, leaving the previous user's row open as well, and the next
      // start would then sign in whichever of the two it read first.
      if (abrirUsuario) {
        db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
        q.SetSQL("update usuario_logado set aberto = 0 where usuario_idpk <> :usuario");
        q.ParamByName("usuario").SetValue(Chave(usuarioIdpk));
        q.ExecSQL();
      }
      db::RecordEditor l(dm.conexaoEscrita, &dm.transacaoEscrita, "usuario_logado");
      Localizar(l, "usuario_idpk", usuarioIdpk);
      l.Set("usuario_idpk", Chave(usuarioIdpk));
      l.Set("token_auth", db::Value(PegarJsonTexto(resposta, "token")));
      l.Set("nome", db::Value(PegarJsonTexto(resposta, "usu_nome")));
      l.Set("email", db::Value(PegarJsonTexto(resposta, "usu_email")));
      l.Set("autenticado", db::Value(1));
      l.Set("sistema_idpk", db::Value(1));
      l.Set("senha", db::Value(temSenha ? senha : (usuario ? PegarJsonTexto(*usuario, "usu_senha") : std::string())));
      l.Set("aberto", db::Value(abrirUsuario ? 1 : 0));
      const std::string aberta = primeiro ? PegarJsonTexto(*primeiro, "use_empresa_idpk") : std::string();
      l.Set("empresa_aberta_idpk", aberta.empty() ? db::Value(0) : Chave(aberta));
      l.Post();

      for (const Json& link : links ? *links : Json::array()) {
        if (!link.is_object()) continue;
        const Json* empresa = link.contains("empresa") && link["empresa"].is_array() && !link["empresa"].empty() &&
                                      link["empresa"][0].is_object()
                                  ? &link["empresa"][0]
                                  : nullptr;
        if (empresa) {
          Etapa("SalvarLogin/Empresa", gravacao.componente, [&] {
            db::RecordEditor e(dm.conexaoEscrita, &dm.transacaoEscrita, "empresa");
            const bool existia = Localizar(e, "emp_idpk", PegarJsonTexto(*empresa, "emp_idpk"));
            if (existia && manterExistentes) return;
            // The CSC or certificate the operator changed here and not yet sent stays as the device has it
            // (the answer holds the server's older values, and the upload would send those back).
            std::vector<std::pair<std::string, db::Value>> aEnviar;
            if (existia) {
              const auto guardar = [&](const char* marca, std::initializer_list<const char*> colunas) {
                if (!e.HasField(marca) || e.Get(marca).AsInt64() != 1) return;
                for (const char* c : colunas)
                  if (e.HasField(c)) aEnviar.emplace_back(c, e.Get(c));
              };
              guardar("sincronizacao_certificado_csc", {"emp_certificado_csc", "emp_certificado_csc_id",
                                                        "emp_fiscal_ambiente", "emp_fiscal_tipo_emissao"});
              guardar("sincronizacao_certificado", {"emp_certificado", "emp_certificado_senha"});
            }
            kv::core::PreencherCamposComJson(e, *empresa);
            for (const auto& [c, v] : aEnviar) e.Set(c, v);
            if (gravacao.diasCobrancaControleUsuario) {
              e.Set("emp_financeiro_domingo", db::Value(0));
              e.Set("emp_financeiro_sabado", db::Value(1));
              e.Set("emp_financeiro_feriado", db::Value(0));
            }
            e.Post();
          });
          if (empresa->contains("empresa_ramo_atividade") && (*empresa)["empresa_ramo_atividade"].is_object()) {
            Etapa(soEmpresa ? nullptr : "SalvarLogin/EmpresaRamoAtividade", gravacao.componente, [&] {
              const Json& era = (*empresa)["empresa_ramo_atividade"];
              db::RecordEditor r(dm.conexaoEscrita, &dm.transacaoEscrita, "empresa_ramo_atividade");
              if (Localizar(r, "era_idpk", PegarJsonTexto(era, "era_idpk")) && manterExistentes) return;
              kv::core::PreencherCamposComJson(r, era);
              r.Post();
            });
          }
          if (empresa->contains("empresa_slug") && (*empresa)["empresa_slug"].is_object()) {
            Etapa(soEmpresa ? nullptr : "SalvarLogin/EmpresaSlug", gravacao.componente, [&] {
              const Json& slug = (*empresa)["empresa_slug"];
              db::RecordEditor s(dm.conexaoEscrita, &dm.transacaoEscrita, "empresa_slug");
              if (Localizar(s, "ems_empresa_idpk", PegarJsonTexto(*empresa, "emp_idpk")) && manterExistentes) return;
              kv::core::PreencherCamposComJson(s, slug);
              s.Post();
            });
          }
        }
        Etapa(soEmpresa ? nullptr : "SalvarLogin/UsuarioEmpresa", gravacao.componente, [&] {
          db::RecordEditor ue(dm.conexaoEscrita, &dm.transacaoEscrita, "usuario_empresa");
          if (!Localizar(ue, "use_idpk", PegarJsonTexto(link, "use_idpk")) || !manterExistentes)
            kv::core::PreencherCamposComJson(ue, link);
          ue.Set("padrao", db::Value(std::string("S")));
          ue.Post();
        });
      }
    }, soEmpresa);
  } catch (const std::exception& e) {
    if (!gravacao.registroDaTransacao) DM().RegistrarExcecao(e, "SalvarLogin", gravacao.unidade);
    if (erro) *erro = kv::core::MensagemOperador(e);
    return false;
  }
  if (abrirUsuario) kv::core::Usuario().AbrirUsuario(usuarioIdpk);
  return true;
}

std::string UsuarioLogadoOffline(const std::string& email, const std::string& senha) {
  db::Query q(DM().conexaoLeitura);
  q.SetSQL("select usuario_idpk from usuario_logado where email = :email and senha = :senha");
  q.ParamByName("email").SetValue(Trim(email));
  q.ParamByName("senha").SetValue(Trim(senha));
  q.Open();
  return q.Eof() ? std::string() : q.FieldByName("usuario_idpk").AsString();
}

TResultadoLogin Acessar(const std::string& email, const std::string& senha) {
  TResultadoLogin r;
  if (Trim(email).empty() || Trim(senha).empty()) {
    r.tipo = TResultadoLogin::CamposVazios;
    r.mensagem = MensagemCamposVazios();
    r.tipoMensagem = QStringLiteral("erro");
    return r;
  }
  auto& sinc = kv::sync::Sincronizacao();
  if (!sinc.Interno().TestarServidorOnline()) {
    r.tipo = TResultadoLogin::SemConexao;
    r.mensagem = kv::sync::UltimaFalhaFoiCertificadoRecusado() ? MensagemCertificadoRecusado()
                 : sinc.Interno().RespostaNaoCompreendida()
                     ? QString::fromStdString(kv::sync::MensagemRespostaNaoCompreendida())
                 : sinc.Interno().ServidorSemResposta() ? QString::fromStdString(kv::sync::MensagemServidorSemResposta())
                                                        : MensagemSemConexao();
    r.tipoMensagem = QStringLiteral("aviso");
    return r;
  }
  Json payload = {{"email", email}, {"senha", senha}};
  TGravacaoLogin gravacao;
  r.resposta = sinc.Autenticar(&payload, false, &gravacao.respostaDoCache);
  if (!Aceita(r.resposta)) {
    NaoAceito(r, MensagemLoginRecusado());
    return r;
  }
  // Reporting a sign-in whose answer could not be stored as accepted would start the first download
  // for a user this device does not hold: it is said as an answer not understood (cause in the log).
  if (!SalvarLogin(*r.resposta, true, senha, gravacao)) {
    r.tipo = TResultadoLogin::NaoGravado;
    r.mensagem = QString::fromStdString(kv::sync::MensagemRespostaNaoCompreendida());
    r.tipoMensagem = QStringLiteral("erro");
    return r;
  }
  r.tipo = TResultadoLogin::Aceito;
  // The first download works for the user and company just opened.
  const auto u = kv::core::Usuario().DadosUsuario();
  sinc.SetUsuarioIdpk(u.Idpk);
  sinc.SetEmpresaIdpk(u.EmpresaAbertaIdpk);
  return r;
}

TResultadoLogin Reautenticar(const std::string& email, const std::string& senha, const QString& nomeUsuario) {
  TResultadoLogin r;
  auto& sinc = kv::sync::Sincronizacao();
  if (sinc.Interno().TestarServidorOnline()) {
    Json payload = {{"email", email}, {"senha", senha}};
    r.resposta = sinc.Autenticar(&payload, true);
    if (!Aceita(r.resposta)) {
      NaoAceito(r, MensagemSenhaIncorreta(nomeUsuario));
      return r;
    }
    r.tipo = TResultadoLogin::Aceito;
    // The server accepted the password: a failure to store it (logged) does not keep the operator
    // from the company.
    try {
      kv::core::Usuario().AtualizarDadosUsuarioReautenticacao(senha, PegarJsonTexto(*r.resposta, "token"),
                                                              PegarJsonTexto(*r.resposta, "usu_idpk"));
    } catch (const std::exception& e) {
      DM().RegistrarExcecao(e, "Reautenticar", "frame.reautenticar");
    }
    return r;
  }
  std::string usuario;
  try {
    usuario = UsuarioLogadoOffline(email, senha);
  } catch (const std::exception& e) {
    DM().RegistrarExcecao(e, "Reautenticar", "frame.reautenticar");
  }
  if (usuario.empty()) {
    r.tipo = TResultadoLogin::RecusadoOffline;
    r.mensagem = QString::fromStdString(
        kv::sync::TextoServidorIndisponivel(MensagemReautenticacaoOffline().toStdString()));
    r.tipoMensagem = QStringLiteral("aviso");
    return r;
  }
  r.tipo = TResultadoLogin::AceitoOffline;
  kv::core::Usuario().AbrirUsuario(usuario);
  return r;
}

}  // namespace kv::shell
