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

// One check of the tables below. Each statement returns a constant at most once, so only the
// presence of a row carries meaning, never its value. The tag goes to the failure callback with
// the exception.
struct TVerificacao {
  const char* tabela;
  // Null where the statement depends on whether a sale is open; BuscarPendenciasEnvio then builds
  // it. Entries of kErros must not be null, because ExistemErrosEnvio turns them into std::string
  // without a test.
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

// A sale of the company waiting for upload, or a sale of the company whose NFC-e waits, the sale in
// progress (:v) left out. Two existence tests, each through an index from the waiting rows: one
// statement joining every sale to its NFC-e with an OR of both flags read every sale and NFC-e of
// the device whatever waited. The NFC-e names its sale by the sale's id as text; the sale is found
// by its key from that text (only when it is a number, so no other origin's text fails the cast) and
// the text is compared again as it was.
std::string VendaPendente(bool comVenda) {
  // The text holds :v only when comVenda is true, so the caller must bind :v in exactly that case.
  return std::string("select first 1 1 from venda where (sincronizacao = 1) and ven_empresa_idpk = :e") +
         (comVenda ? " and ven_idpk <> :v" : "");
}
// The pattern takes an optional minus, 1 to 18 digits and trailing spaces; 18 digits still fit a
// bigint. '42' is cast and finds sale 42; '0042' also casts to 42 but fails the text comparison.
// Any other text gives null, which matches no key. The + 0 keeps an index on the company column
// out of the search, leaving the sale's key to drive it. The :v test sits inside the exists, hence
// the closing parenthesis in both endings.
std::string NfceDeVendaPendente(bool comVenda) {
  return std::string(
             "select first 1 1 from nfce nof where (nof.sincronizacao = 1) and exists (select 1 from venda ven where "
             "ven.ven_idpk = iif(nof.nof_origem_id similar to '\\-?[0-9]{1,18} *' escape '\\', "
             "cast(trim(nof.nof_origem_id) as bigint), null) and nof.nof_origem_id = cast(ven.ven_idpk as varchar(20)) and ven.ven_empresa_idpk + 0 = :e") +
         (comVenda ? " and ven.ven_idpk <> :v)" : ")");
}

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
  // Taken before the connected test, so two threads cannot both find the connection closed and
  // open it. If Connect throws, the caller's lock object still releases the mutex.
  lock = std::unique_lock(c.Lock());
  if (!c.Connected()) c.Connect();
  return c;
}

// True when the statement finds a row; a failing statement goes to `falha` and finds nothing.
bool Encontra(db::Query& q, const std::string& sql, const std::string& tag,
              const std::vector<std::pair<std::string, db::Value>>& params, const TFalhaPendencia& falha) {
  // Catching here, for each statement, lets the caller's loop go on to the remaining tables when
  // one of them fails.
  try {
    // The same query object serves a whole series of checks, so the previous result is closed
    // before the text changes.
    q.Close();
    q.SetSQL(sql);
    for (const auto& [nome, valor] : params) q.ParamByName(nome).SetValue(valor);
    q.Open();
    return !q.Eof();
  } catch (const std::exception& e) {
    // The callback may be empty; the failure is then dropped and the result is still false.
    if (falha) falha(e, tag);
    return false;
  }
}

// Has the shape of TFalhaPendencia, so the two search functions receive the logging from their
// caller instead of reaching for it themselves.
void RegistrarFalha(const std::exception& e, const std::string& tag) {
  core::DM().RegistrarExcecao(e, tag, "classe.sincronizacao");
}

std::string EmpresaAberta() {
  std::string e = core::Usuario().DadosUsuario().EmpresaAbertaIdpk;
  // Trims both ends: for " 12 " b is 1, the last kept position is 2, and 2 - 1 + 1 gives the two
  // characters "12". Text made only of blanks becomes empty, which the callers take as no open
  // company.
  size_t b = e.find_first_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : e.substr(b, e.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

// The caller must already hold the connection's lock. A null vendaAberta leaves no sale out. The
// result keeps the order of kPendencias and has at most one entry for each check.
std::vector<TPendenciaEnvio> BuscarPendenciasEnvio(db::Connection& c, long long empresa, const long long* vendaAberta,
                                                   const TFalhaPendencia& falha) {
  std::vector<TPendenciaEnvio> lista;
  db::Query q(c);
  const bool comVenda = vendaAberta != nullptr;
  for (const auto& v : kPendencias) {
    bool encontrou = false;
    if (v.sql) {
      encontrou = Encontra(q, v.sql, v.tag, {{"e", empresa}}, falha);
    } else {
      std::vector<std::pair<std::string, db::Value>> params = {{"e", empresa}};
      // Bound under the same condition that puts :v in both statements.
      if (comVenda) params.push_back({"v", *vendaAberta});
      // The NFC-e statement runs only when no sale was found waiting, and either hit yields the
      // single "venda/nfce" entry.
      encontrou = Encontra(q, VendaPendente(comVenda), v.tag, params, falha) ||
                  Encontra(q, NfceDeVendaPendente(comVenda), v.tag, params, falha);
    }
    // The 1 is fixed, not a count: the search stops at the first row, so forty waiting clients
    // also give {"cliente", 1}.
    if (encontrou) lista.push_back({v.tabela, 1});
  }
  return lista;
}

// Stops at the first hit, so the order of kErros affects only the cost. A statement that fails is
// reported and the search continues with the next table.
bool ExistemErrosEnvio(db::Connection& c, long long empresa, const TFalhaPendencia& falha) {
  db::Query q(c);
  for (const auto& v : kErros)
    if (Encontra(q, v.sql, v.tag, {{"e", empresa}}, falha)) return true;
  return false;
}

// Returns a copy made while the mutex is held, so the caller can walk it while another check
// replaces the list.
std::vector<TPendenciaEnvio> TSincronizacaoService::PendenciasEnvio() const {
  std::lock_guard lock(FPendenciasMutex);
  return FPendenciasEnvio;
}

void TSincronizacaoService::ClearList() {
  std::lock_guard lock(FPendenciasMutex);
  FPendenciasEnvio.clear();
}

// Searches first, then publishes the list, then informs the interface. Without an open company, or
// with an id that is not a number, it returns early and leaves the stored list and the shown
// status as they were.
void TSincronizacaoService::VerificarPendenciasEnvio() {
  const std::string empresa = EmpresaAberta();
  if (empresa.empty()) return;
  long long idEmpresa = 0;
  if (!core::TryStrToInt64(empresa, idEmpresa)) return;
  long long vendaAberta = 0;
  // The callback may be unset. Text that is not a number leaves comVenda false, and no sale is
  // then excluded.
  std::string venda = SincronizacaoUI().VendaAbertaIdpk ? SincronizacaoUI().VendaAbertaIdpk() : std::string();
  const bool comVenda = core::TryStrToInt64(venda, vendaAberta);

  std::vector<TPendenciaEnvio> lista;
  {
    // Filled by Verificacao and held to the end of this block, so the connection is free again
    // before any interface callback runs.
    std::unique_lock<std::recursive_mutex> lock;
    lista = BuscarPendenciasEnvio(Verificacao(lock), idEmpresa, comVenda ? &vendaAberta : nullptr, RegistrarFalha);
  }
  // Must be read before the move below, which takes the contents of lista.
  const bool pendente = !lista.empty();
  {
    // Held only for the swap; the database search stays outside it, so readers of the list do not
    // wait for the statements.
    std::lock_guard lock(FPendenciasMutex);
    FPendenciasEnvio = std::move(lista);
  }
  // The last receive's failure goes along: without it the status would say all is well after a failed
  // receive with nothing waiting to upload (a failure reported as success).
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
    erros = ExistemErrosEnvio(Verificacao(lock), idEmpresa, RegistrarFalha);
  }
  // Called with false as well, so the interface also learns that no message is left.
  ChamarUI(SincronizacaoUI().ErrosEnvio, erros);
}

// Looks for waiting rows of the erro table without a company filter, and only after the server has
// answered.
void TSincronizacaoService::VerificarPendenciasEnvioErros() {
  if (!Engine().Interno().TestarServidorOnline()) {
    ChamarUI(SincronizacaoUI().Toast, Engine().Interno().MensagemServidorIndisponivel(), std::string("aviso"),
             std::string("TopCentro"), 6);
    return;
  }
  try {
    bool existe = false;
    {
      // This block ends before EnviarErro, so the verification connection is not held during the
      // send. The query is declared after the lock and therefore destroyed first, while the lock
      // still stands.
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

// Counts a waiting caixa of any company, unlike the checks above. It reads through conexaoLeitura
// and catches nothing, so a failing statement reaches the caller.
bool TSincronizacaoService::VerificarCaixaPendenteEnvio() {
  db::Query q(core::DM().conexaoLeitura);
  q.Open("select first 1 1 from caixa where (sincronizacao = 1)");
  return !q.Eof();
}

}  // namespace kv::sync
