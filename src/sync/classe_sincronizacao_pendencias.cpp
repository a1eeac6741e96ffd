// Pending-upload checks of the synchronisation service.
#include "sync/classe_sincronizacao.h"

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

namespace {

struct TVerificacao {
  const char* tabela;
  const char* sql;  // the company id is the parameter :e
  const char* tag;
};

// In the order the send-all goes through them.
const TVerificacao kPendencias[] = {
    {"empresa",
     "select first 1 1 from empresa where ((sincronizacao_certificado = 1) or (sincronizacao_certificado_csc = 1)) and "
     "emp_idpk = :e",
     "VerificarPendenciasEnvio\\Empresa"},
    {"cliente", "select first 1 1 from cliente where (sincronizacao = 1) and cli_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\Cliente"},
    {"caixa", "select first 1 1 from caixa where (sincronizacao = 1) and cai_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\Caixa"},
    {"venda/nfce", nullptr, "VerificarPendenciasEnvio\\Venda"},
    {"financeiro_conta_lancamento",
     "select first 1 1 from financeiro_conta_lancamento where (sincronizacao = 1) and fcl_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\FinanceiroContaLancamento"},
    {"financeiro_movimento_lancamento",
     "select first 1 1 from financeiro_movimento_lancamento where (sincronizacao = 1) and fml_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\FinanceiroMovimentoLancamento"},
    {"financeiro_movimento_cartao",
     "select first 1 1 from financeiro_movimento_cartao where (fmc_origem = 5) and (fmc_idpk < 0) and "
     "fmc_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\FinanceiroMovimentoCartao"},
    {"financeiro_movimento_pix",
     "select first 1 1 from financeiro_movimento_pix where (fmp_origem = 5) and (fmp_idpk < 0) and "
     "fmp_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\FinanceiroMovimentoPix"},
    {"nfce", "select first 1 1 from nfce where (sincronizacao = 1) and (recebimento = 'S') and nof_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\NfceRecebimento"},
    {"vale_credito", "select first 1 1 from vale_credito where (sincronizacao = 1) and vac_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\ValeCredito"},
    {"devolucao", "select first 1 1 from devolucao where (sincronizacao = 1) and dev_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\Devolucao"},
    {"sistema_integrado_parametro",
     "select first 1 1 from sistema_integrado_parametro where (sincronizacao = 1) and sip_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\SistemaIntegradoParametro"},
    {"personalizacao",
     "select first 1 1 from personalizacao where (sincronizacao = 1) and ((erro_sincronizacao = '') or "
     "(erro_sincronizacao is null)) and per_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\Personalizacao"},
};

// Rows waiting with a server message (any non-null text, the empty one included).
const TVerificacao kErros[] = {
    {"cliente", "select first 1 1 from cliente where (sincronizacao = 1) and (erro_sincronizacao is not null) and cli_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\Cliente"},
    {"caixa", "select first 1 1 from caixa where (sincronizacao = 1) and (erro_sincronizacao is not null) and cai_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\Caixa"},
    {"venda", "select first 1 1 from venda where (sincronizacao = 1) and (erro_sincronizacao is not null) and ven_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\Venda"},
    {"financeiro_conta_lancamento",
     "select first 1 1 from financeiro_conta_lancamento where (sincronizacao = 1) and (erro_sincronizacao is not null) and "
     "fcl_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\FinanceiroContaLancamento"},
    {"financeiro_movimento_lancamento",
     "select first 1 1 from financeiro_movimento_lancamento where (sincronizacao = 1) and (erro_sincronizacao is not null) "
     "and fml_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\FinanceiroMovimentoLancamento"},
    {"nfce", "select first 1 1 from nfce where (sincronizacao = 1) and (erro_sincronizacao is not null) and nof_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\NfceRecebimento"},
    {"vale_credito",
     "select first 1 1 from vale_credito where (sincronizacao = 1) and (erro_sincronizacao is not null) and vac_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\ValeCredito"},
    {"devolucao",
     "select first 1 1 from devolucao where (sincronizacao = 1) and (erro_sincronizacao is not null) and dev_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\Devolucao"},
    {"sistema_integrado_parametro",
     "select first 1 1 from sistema_integrado_parametro where (sincronizacao = 1) and (erro_sincronizacao is not null) and "
     "sip_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\SistemaIntegradoParametro"},
    {"personalizacao",
     "select first 1 1 from personalizacao where (sincronizacao = 1) and (erro_sincronizacao is not null) and "
     "per_empresa_idpk = :e",
     "VerificarPendenciasEnvio\\Personalizacao"},
};

// The verification connection, connected, under its lock.
db::Connection& Verificacao(std::unique_lock<std::recursive_mutex>& lock) {
  auto& c = core::DM().conexaoVerificacao;
  lock = std::unique_lock(c.Lock());
  if (!c.Connected()) c.Connect();
  return c;
}

// True when the statement finds a row; a failing statement is logged and finds nothing.
bool Encontra(db::Query& q, const std::string& sql, const std::string& tag,
              const std::vector<std::pair<std::string, db::Value>>& params) {
  try {
    q.Close();
    q.SetSQL(sql);
    for (const auto& [nome, valor] : params) q.ParamByName(nome).SetValue(valor);
    q.Open();
    return !q.Eof();
  } catch (const std::exception& e) {
    core::DM().RegistrarExcecao(e, tag, "classe.sincronizacao");
    return false;
  }
}

std::string EmpresaAberta() {
  std::string e = core::Usuario().DadosUsuario().EmpresaAbertaIdpk;
  size_t b = e.find_first_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : e.substr(b, e.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

std::vector<TPendenciaEnvio> TSincronizacaoService::PendenciasEnvio() const {
  std::lock_guard lock(FPendenciasMutex);
  return FPendenciasEnvio;
}

void TSincronizacaoService::ClearList() {
  std::lock_guard lock(FPendenciasMutex);
  FPendenciasEnvio.clear();
}

void TSincronizacaoService::VerificarPendenciasEnvio() {
  const std::string empresa = EmpresaAberta();
  if (empresa.empty()) return;
  long long idEmpresa = 0;
  if (!core::TryStrToInt64(empresa, idEmpresa)) return;
  long long vendaAberta = 0;
  std::string venda = SincronizacaoUI().VendaAbertaIdpk ? SincronizacaoUI().VendaAbertaIdpk() : std::string();
  const bool comVenda = core::TryStrToInt64(venda, vendaAberta);

  std::vector<TPendenciaEnvio> lista;
  {
    std::unique_lock<std::recursive_mutex> lock;
    db::Query q(Verificacao(lock));
    for (const auto& v : kPendencias) {
      std::string sql = v.sql ? v.sql : "";
      std::vector<std::pair<std::string, db::Value>> params = {{"e", idEmpresa}};
      if (!v.sql) {
        sql =
            "SELECT FIRST 1 1 FROM venda ven LEFT JOIN nfce nof ON nof.nof_origem_id = CAST(ven.ven_idpk AS VARCHAR(20)) "
            "WHERE (ven.sincronizacao = 1 OR nof.sincronizacao = 1) ";
        if (comVenda) {
          sql += "AND ven.ven_idpk <> :v ";
          params.push_back({"v", vendaAberta});
        }
        sql += "AND ven.ven_empresa_idpk = :e";
      }
      if (Encontra(q, sql, v.tag, params)) lista.push_back({v.tabela, 1});
    }
  }
  const bool pendente = !lista.empty();
  {
    std::lock_guard lock(FPendenciasMutex);
    FPendenciasEnvio = std::move(lista);
  }
  ChamarUI(SincronizacaoUI().StatusPendencias, pendente, UltimoRecebimentoFalhou());
  VerificarPendenciasEnvioComErro();
}

void TSincronizacaoService::VerificarPendenciasEnvioComErro() {
  const std::string empresa = EmpresaAberta();
  if (empresa.empty()) return;
  long long idEmpresa = 0;
  if (!core::TryStrToInt64(empresa, idEmpresa)) return;
  bool erros = false;
  {
    std::unique_lock<std::recursive_mutex> lock;
    db::Query q(Verificacao(lock));
    for (const auto& v : kErros)
      if (Encontra(q, v.sql, v.tag, {{"e", idEmpresa}})) {
        erros = true;
        break;
      }
  }
  ChamarUI(SincronizacaoUI().ErrosEnvio, erros);
}

void TSincronizacaoService::VerificarPendenciasEnvioErros() {
  if (!Engine().Interno().TestarServidorOnline()) {
    ChamarUI(SincronizacaoUI().Toast, Engine().Interno().MensagemServidorIndisponivel(), std::string("aviso"),
             std::string("TopCentro"), 6);
    return;
  }
  try {
    bool existe = false;
    {
      std::unique_lock<std::recursive_mutex> lock;
      db::Query q(Verificacao(lock));
      q.Open("select first 1 1 from erro where (sincronizacao = 1)");
      existe = !q.Eof();
    }
    if (existe) EnviarErro();
  } catch (const std::exception& e) {
    core::DM().RegistrarExcecao(e, "EnviarTudo\\Erro", "classe.sincronizacao");
  }
}

bool TSincronizacaoService::VerificarCaixaPendenteEnvio() {
  db::Query q(core::DM().conexaoLeitura);
  q.Open("select first 1 1 from caixa where (sincronizacao = 1)");
  return !q.Eof();
}

}  // namespace kv::sync
