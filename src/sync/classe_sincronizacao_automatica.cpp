#include "sync/classe_sincronizacao_automatica.h"

#include "core/classe_empresa.h"
#include "core/classe_usuario.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/classe_sincronizacao.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

namespace {

std::string Juntar(const std::vector<std::string>& l) {
  std::string s;
  for (const auto& t : l) s += (s.empty() ? "" : ",") + t;
  return s;
}

}  // namespace

TSincronizacaoServiceAutomatica::TSincronizacaoServiceAutomatica() {
  FConexao = std::make_unique<db::Connection>("conexaoSincronizacaoAutomatica");
  auto& p = FConexao->Params();
  p.database = core::DM().DatabasePath();
  p.charset = "UTF8";
  p.statementCache = true;  // every cycle runs the same statements
  try {
    FConexao->Connect();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Erro de conexão com o banco de dados: ") + e.what());
  }
  core::DM().RegistrarConexao(FConexao.get());
}

TSincronizacaoServiceAutomatica::~TSincronizacaoServiceAutomatica() {
  core::DM().RemoverConexao(FConexao.get());
  try {
    if (FConexao->Connected()) FConexao->Disconnect();
  } catch (const std::exception&) {
  }
}

bool TSincronizacaoServiceAutomatica::BuscarAlteracoesAutomatico(const std::string& AEmpresaIdpk) {
  auto& dm = core::DM();
  std::unique_lock trava(TravaSincronizacao(), std::defer_lock);
  try {
    if (!trava.try_lock_for(EsperaManual)) return false;  // a manual run goes on: skip this cycle
  } catch (const std::exception& e) {
    // The wait itself failed: logged, and the cycle goes on.
    dm.RegistrarExcecao(e, "BuscarAlteracoesAutomatico1", "TSincronizacaoServiceAutomatica");
  }
  if (dm.StatusSincronizacao == core::stsEmAndamento) return false;

  ChamarUI(SincronizacaoUI().IndicadorAutomatico, true);
  dm.StatusSincronizacao = core::stsEmAndamento;
  dm.StatusSincronizacaoAutomatica = core::stsEmAndamento;
  struct Fim {
    bool ok = false;
    ~Fim() {
      core::DM().StatusSincronizacao = core::stsParado;
      core::DM().StatusSincronizacaoAutomatica = core::stsParado;
      ChamarUI(SincronizacaoUI().IndicadorAutomatico, false);
      if (SincronizacaoCriada()) SincronizacaoService().RegistrarRecebimento(ok);
    }
  } fim;

  if (!SincronizacaoCriada()) return false;
  auto& engine = Sincronizacao();
  auto& servico = SincronizacaoService();
  if (!engine.Interno().TestarServidorOnline()) return false;

  const core::TDadosUsuario u = core::Usuario().DadosUsuario();
  if (u.Email.empty()) return false;
  Json payload = {{"email", u.Email}, {"senha", u.Senha}, {"sistema", u.SistemaIdpk}};
  std::optional<Json> resposta = engine.Autenticar(&payload, false);
  // No answer is an outage, not a refusal: clearing the stored password then would lose the credentials and
  // lock the user out of the offline sign-in. Only the server's refusal signs the user out.
  if (!resposta) return false;
  if (core::PegarJsonTexto(*resposta, "status") != "sucesso") {
    if (RecusaExplicita(resposta)) core::Usuario().AtualizarDadosUsuarioReautenticacao("", "", u.Idpk);
    return false;
  }

  std::string empresa = AEmpresaIdpk;
  if (empresa.find_first_not_of(" \t") == std::string::npos) empresa = core::Empresa().DadosEmpresa().Idpk;
  long long id = 0;
  if (!core::TryStrToInt64(empresa, id)) return false;

  db::Query qEmpresa(*FConexao);
  qEmpresa.SetSQL("select emp_idpk, emp_cidade_idpk from empresa where emp_idpk = :e");
  qEmpresa.ParamByName("e").SetValue(id);
  qEmpresa.Open();
  db::Query qConfig(*FConexao);
  qConfig.SetSQL("select data_ultima_sincronizacao from config where empresa_idpk = :e");
  qConfig.ParamByName("e").SetValue(id);
  qConfig.Open();
  servico.DataSincronizacao =
      qConfig.Eof() || qConfig.Fields(0).IsNull() ? core::DataHoraZero() : qConfig.Fields(0).AsDateTime();
  qConfig.Close();
  const QDateTime anterior = servico.DataSincronizacao;

  // Without the server's clock the mark stays (the device's clock may run ahead of the server's, and a
  // mark taken from it would pass changes never received); the next cycle asks for them again.
  QDateTime dataUltimaSinc = anterior;
  if (auto dados = engine.Interno().ServidorDados()) {
    QDateTime servidor;
    if (core::TryStrToDateTimeBR(core::PegarJsonTexto(*dados, "data_hora"), servidor))
      dataUltimaSinc = servidor.addSecs(-45);
  }

  bool ok = true;
  if (!qEmpresa.Eof()) {
    std::string tabelas;
    try {
      engine.SetEmpresaIdpk(qEmpresa.FieldByName("emp_idpk").AsString());
      engine.SetUsuarioIdpk(u.Idpk);
      // The service's city (and its other receive state) is neither prepared nor reset by a cycle.
      engine.UltimaAlteracao().SetultimaSincronizacao(servico.DataSincronizacao);
      bool completo = true;
      std::vector<std::string> lista = engine.UltimaAlteracao().Get(&completo);
      if (!lista.empty() && lista.front() == "PERMISSAO_ACESSO_EMPRESA") return false;
      ok = completo;
      if (!lista.empty()) {
        tabelas = Juntar(lista);
        ok = servico.ReceberAlteracoes(lista, false) && ok;
      }
    } catch (const std::exception& e) {
      ok = false;
      dm.RegistrarExcecao(e, "BuscarAlteracoesAutomatico2 " + tabelas, "TSincronizacaoServiceAutomatica");
    }
  }
  // A failed receive keeps the old mark: moving it past changes never received would lose them for good.
  if (!ok) return false;

  try {
    qConfig.SetSQL("update config set data_ultima_sincronizacao = :data_ultima_sincronizacao where empresa_idpk = :e");
    qConfig.ParamByName("data_ultima_sincronizacao").SetValue(dataUltimaSinc);
    qConfig.ParamByName("e").SetValue(id);
    qConfig.ExecSQL();
  } catch (const std::exception& e) {
    dm.RegistrarExcecao(e, "BuscarAlteracoesAutomatico3", "TSincronizacaoServiceAutomatica");
    // The changes did come in: the label says when, though the next cycle asks for them again.
    ChamarUI(SincronizacaoUI().UltimaSincronizacao, dataUltimaSinc, !(anterior <= core::DataHoraZero()));
    return false;
  }
  ChamarUI(SincronizacaoUI().UltimaSincronizacao, dataUltimaSinc, !(anterior <= core::DataHoraZero()));
  fim.ok = true;
  return true;
}

}  // namespace kv::sync
