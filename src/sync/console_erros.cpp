/*
 * Lists the local records still waiting for upload, with the message stored on each, and lets one
 * be sent again or its message cleared. Montar describes the pages as data, one for each kind of
 * record, and Carregar turns a page's query into rows of text in the order of its columns.
 * SincronizarRegistro later reads those rows by position, so the column order in Montar and the
 * indexes used there must change together. Reads go through conexaoLeitura and clears through a
 * write transaction. The last functions list, format and delete the entries of the erro table.
 */
#include "sync/console_erros.h"

#include "core/classe_usuario.h"
#include "core/db/query.h"
#include "core/dm.h"
#include "core/formato_br.h"
#include "core/resource_json.h"
#include "sync/chamada_sincronizador.h"
#include "sync/classe_sincronizacao.h"
#include "sync/sincronizacao_global.h"
#include "sync/sincronizacao_ui.h"

namespace kv::sync {

namespace {

// The initialisers are positional. In each page the first column is the record's key, and the
// number after the columns is the zero-based position of the erro_sincronizacao column: 8 for
// VENDA, 4 for CONFIGURAÇÕES. Inserting a column before it means changing that number too. The
// boolean after the clearing statements tells whether the key is bound as text. The first text is
// also what SincronizarRegistro compares to choose the send, accents included. No query filters by
// company.
std::vector<TPaginaErros> Montar() {
  std::vector<TPaginaErros> p;
  p.push_back({"VENDA", "sgListaErrosSincVenda", "Vendas com pendências de sincronização...",
               "select ven_idpk, ven_empresa_idpk, ven_numero, ven_tipo, ven_status, ven_data, ven_usuario_idpk, "
               "ven_usuario, erro_sincronizacao from venda where (sincronizacao = 1)",
               {{"IDPK", 100, "ven_idpk"}, {"EMPRESA IDPK", 100, "ven_empresa_idpk"}, {"NUMERO", 100, "ven_numero"},
                {"TIPO", 200, "ven_tipo"}, {"STATUS", 200, "ven_status"}, {"DATA", 100, "ven_data"},
                {"USUARIO IDPK", 100, "ven_usuario_idpk"}, {"USUARIO", 200, "ven_usuario"},
                {"ERRO", 8000, "erro_sincronizacao"}},
               8, "update venda set erro_sincronizacao = null where ven_idpk = :chave",
               "update venda set erro_sincronizacao = null where erro_sincronizacao <> ''", false,
               "Enviando venda... Aguarde!", "Venda sincronizado com sucesso!",
               "Não foi possível sincronizar venda!\r\nContate o suporte.",
               "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar a venda!", "SincronizarVenda"});
  // The positions matter beyond display: SincronizarRegistro reads the series at 2, the number at
  // 3, the origin at 9, recebimento at 10 and the total at 11. New columns belong at the end.
  p.push_back({"NFCE", "sgListaErrosSincNfce", "NFC-e com pendências de sincronização...",
               "select nof_idpk, nof_empresa_idpk, nof_serie, nof_numero, nof_status, nof_data_saida, nof_usuario_idpk, "
               "nof_usuario_nome, erro_sincronizacao, nof_origem_id, recebimento, nof_total_nota from nfce where "
               "(sincronizacao = 1)",
               {{"IDPK", 100, "nof_idpk"}, {"EMPRESA IDPK", 100, "nof_empresa_idpk"}, {"SERIE", 50, "nof_serie"},
                {"NUMERO", 100, "nof_numero"}, {"STATUS", 100, "nof_status"}, {"DATA SAIDA", 100, "nof_data_saida"},
                {"USUARIO IDPK", 100, "nof_usuario_idpk"}, {"USUARIO", 200, "nof_usuario_nome"},
                {"ERRO", 8000, "erro_sincronizacao"}, {"ORIGEM IDPK", 20, "nof_origem_id"},
                {"RECEBIMENTO", 1, "recebimento"}, {"TOTAL", 200, "nof_total_nota"}},
               8, "update nfce set erro_sincronizacao = null where nof_idpk = :chave",
               "update nfce set erro_sincronizacao = null where erro_sincronizacao <> ''", false,
               "Enviando NFC-e... Aguarde!", "NFC-e sincronizada com sucesso!",
               "Não foi possível sincronizar NFC-e!\r\nContate o suporte.",
               "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar a NFC-e!", "SincronizarNfce"});
  // The key is text here, so it is bound as it stands and never converted to a number.
  p.push_back({"DEVOLUÇÃO", "sgListaDevolucao", "Devoluções com pendências de sincronização...",
               "select dev_idpk, dev_empresa_idpk, dev_observacao, dev_data_devolucao, dev_usuario_idpk, dev_usuario, "
               "erro_sincronizacao from devolucao where (sincronizacao = 1)",
               {{"IDPK", 100, "dev_idpk"}, {"EMPRESA IDPK", 100, "dev_empresa_idpk"}, {"OBSERVACAO", 100, "dev_observacao"},
                {"DATA DEVOLUCAO", 150, "dev_data_devolucao"}, {"USUARIO IDPK", 100, "dev_usuario_idpk"},
                {"USUARIO", 200, "dev_usuario"}, {"ERRO", 8000, "erro_sincronizacao"}},
               6, "update devolucao set erro_sincronizacao = null where dev_idpk = :chave",
               "update devolucao set erro_sincronizacao = null where erro_sincronizacao <> ''", true,
               "Enviando devolução... Aguarde!", "Devolução sincronizada com sucesso!",
               "Não foi possível sincronizar devolução!\r\nContate o suporte.",
               "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar a devolução!",
               "SincronizarDevolucao"});
  p.push_back({"VALE-CRÉDITO", "sgListaVale", "Vales-crédito com pendências de sincronização...",
               "select vac_idpk, vac_empresa_idpk, vac_codigo, vac_observacao, vac_usuario_idpk, vac_usuario, "
               "erro_sincronizacao from vale_credito where (sincronizacao = 1)",
               {{"IDPK", 100, "vac_idpk"}, {"EMPRESA IDPK", 100, "vac_empresa_idpk"}, {"CODIGO", 100, "vac_codigo"},
                {"OBSERVACAO", 200, "vac_observacao"}, {"USUARIO IDPK", 100, "vac_usuario_idpk"},
                {"USUARIO", 200, "vac_usuario"}, {"ERRO", 8000, "erro_sincronizacao"}},
               6, "update vale_credito set erro_sincronizacao = null where vac_idpk = :chave",
               "update vale_credito set erro_sincronizacao = null where erro_sincronizacao <> ''", true,
               "Enviando vale-crédito... Aguarde!", "Vale-crédito sincronizado com sucesso!",
               "Não foi possível sincronizar vale-crédito!\r\nContate o suporte.",
               "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar o vale-crédito!",
               "SincronizarValeCredito"});
  // The query selects the message first, but cells are fetched by column name, so the key cai_idpk
  // still lands at position 0. The outer join keeps a caixa whose operator is not in usuario; its
  // two operator cells are then empty.
  p.push_back({"CAIXA", "sgListaErrosSincCaixa", "Caixa com pendências de sincronização...",
               "select erro_sincronizacao, cai_idpk, cai_numero, cai_status, cai_data, usu_idpk, usu_email from caixa "
               "left outer join usuario on usu_idpk = cai_operador_idpk where (sincronizacao = 1)",
               {{"IDPK", 300, "cai_idpk"}, {"NUMERO", 100, "cai_numero"}, {"STATUS", 100, "cai_status"},
                {"DATA", 100, "cai_data"}, {"IDPK OPERADOR", 100, "usu_idpk"}, {"EMAIL OPERADOR", 200, "usu_email"},
                {"ERROS", 500, "erro_sincronizacao"}},
               6, "update caixa set erro_sincronizacao = null where cai_idpk = :chave",
               "update caixa set erro_sincronizacao = null where erro_sincronizacao <> ''", true,
               "Enviando caixa... Aguarde!", "Caixa sincronizado com sucesso!",
               "Não foi possível sincronizar o caixa!\r\nContate o suporte.",
               "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar o caixa!", "SincronizarCaixa"});
  // Unlike the CAIXA page, this key is numeric, and LimparErro converts it before binding.
  p.push_back({"LANÇAMENTOS CAIXA", "sgListaErrosSincLancCaixa", "Lançamentos do caixa com pendências de sincronização...",
               "select fcl_idpk, fcl_empresa_idpk, fcl_caixa_idpk, fcl_data, fcl_usuario_idpk, fcl_usuario, "
               "erro_sincronizacao from financeiro_conta_lancamento where (sincronizacao = 1)",
               {{"IDPK", 100, "fcl_idpk"}, {"EMPRESA IDPK", 100, "fcl_empresa_idpk"}, {"CAIXA IDPK", 200, "fcl_caixa_idpk"},
                {"DATA", 100, "fcl_data"}, {"USUARIO IDPK", 100, "fcl_usuario_idpk"}, {"USUARIO", 200, "fcl_usuario"},
                {"ERRO", 8000, "erro_sincronizacao"}},
               6, "update financeiro_conta_lancamento set erro_sincronizacao = null where fcl_idpk = :chave",
               "update financeiro_conta_lancamento set erro_sincronizacao = null where erro_sincronizacao <> ''", false,
               "Enviando lançamento... Aguarde!", "Lançamento sincronizado com sucesso!",
               "Não foi possível sincronizar o lançamento!\r\nContate o suporte.",
               "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar o lançamento!",
               "SincronizarLancamento"});
  p.push_back({"CLIENTE", "sgListaErrosSincCliente", "Cliente com pendências de sincronização...",
               "select cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, pes_nome_razaosocial, pes_cnpj_cpf, "
               "erro_sincronizacao from pessoa left outer join cliente on cli_pessoa_idpk = pes_idpk where "
               "(sincronizacao = 1)",
               {{"IDPK", 100, "cli_idpk"}, {"EMPRESA IDPK", 100, "cli_empresa_idpk"}, {"PESSOA IDPK", 100, "cli_pessoa_idpk"},
                {"RAZAO SOCIAL", 300, "pes_nome_razaosocial"}, {"DOCUMENTO", 200, "pes_cnpj_cpf"},
                {"ERRO", 8000, "erro_sincronizacao"}},
               5, "update cliente set erro_sincronizacao = null where cli_idpk = :chave",
               "update cliente set erro_sincronizacao = null where erro_sincronizacao <> ''", false,
               "Enviando cliente... Aguarde!", "Cliente sincronizado com sucesso!",
               "Não foi possível sincronizar o cliente!\r\nContate o suporte.",
               "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar o cliente!", "SincronizarCliente"});
  p.push_back({"CONFIGURAÇÕES", "sgListaErrosSincConfig", "Configurações com pendências de sincronização...",
               "select sip_idpk, sip_empresa_idpk, sip_dados, dados_calculados, erro_sincronizacao from "
               "sistema_integrado_parametro where (sincronizacao = 1)",
               {{"IDPK", 100, "sip_idpk"}, {"EMPRESA IDPK", 100, "sip_empresa_idpk"}, {"CONFIGURACOES", 300, "sip_dados"},
                {"CONFIGURACOES FORMATADAS", 300, "dados_calculados"}, {"ERRO", 8000, "erro_sincronizacao"}},
               4, "update sistema_integrado_parametro set erro_sincronizacao = null where sip_idpk = :chave",
               "update sistema_integrado_parametro set erro_sincronizacao = null where erro_sincronizacao <> ''", false,
               "Enviando parametros... Aguarde!", "Parametro sincronizado com sucesso!",
               "Não foi possível sincronizar as configurações!\r\nContate o suporte.",
               "Dispositivo sem conexão de internet.\r\nNão foi possível sincronizar a configuração!",
               "SincronizarParametro"});
  return p;
}

// A field as the program shows it (pt-BR dates and numbers).
std::string Texto(const db::Field& f) {
  // A null becomes empty text, so in a row it cannot be told from an empty string.
  if (f.IsNull()) return {};
  switch (f.Kind()) {
    case db::FieldKind::Date:
      return core::DateToStrBR(f.AsDate());
    case db::FieldKind::DateTime:
      return core::DateTimeToStrBR(f.AsDateTime());
    // Both numeric kinds pass through a double and the Brazilian format. SincronizarRegistro
    // parses the NFC-e total back from this text, so the two formats must stay a pair.
    case db::FieldKind::Float:
    case db::FieldKind::Bcd:
      return core::FloatToStrBR(f.AsFloat());
    default:
      return f.AsString();
  }
}

// Gives each row exactly one text for each entry of colunas, in that order, which is what makes
// reading by index possible. An empty ajuste leaves the texts unchanged. Exceptions go to the
// caller.
TListaErros Carregar(const std::string& sql, const std::vector<TColunaErros>& colunas,
                     const std::function<std::string(const std::string& campo, const std::string& texto)>& ajuste) {
  TListaErros l;
  // No Open follows: the loop relies on CriarQuery handing back a query already opened.
  auto q = core::CriarQuery(&core::DM().conexaoLeitura, nullptr, sql);
  for (; !q->Eof(); q->Next()) {
    std::vector<std::string> linha;
    for (const auto& c : colunas) {
      std::string t = Texto(q->FieldByName(c.campo));
      linha.push_back(ajuste ? ajuste(c.campo, t) : t);
    }
    l.linhas.push_back(std::move(linha));
  }
  return l;
}

// Runs one statement in its own write transaction, with the query tied to that same transaction.
// An empty params is for statements without parameters.
void Executar(const std::string& sql, const std::function<void(db::Query&)>& params) {
  auto& dm = core::DM();
  dm.ExecInTransaction(dm.transacaoEscrita, [&] {
    db::Query q(dm.conexaoEscrita, &dm.transacaoEscrita);
    q.SetSQL(sql);
    if (params) params(q);
    q.ExecSQL();
  });
}

}  // namespace

const std::vector<TPaginaErros>& PaginasErros() {
  // Built on the first call and kept until the program ends, so references to pages stay valid.
  // The language guarantees a single initialisation even with several threads.
  static const std::vector<TPaginaErros> paginas = Montar();
  return paginas;
}

std::string TextoStatusCaixa(const std::string& s) {
  if (s == "1") return "ABERTO";
  if (s == "2") return "FECHADO";
  return s;
}

// Codes 1 to 6 map to positions 0 to 5: "3" gives textos[2], EMITIDA. A code outside the range,
// such as "7", or text that is not a number comes back unchanged.
std::string TextoStatusNfce(const std::string& s) {
  static const char* textos[] = {"AGUARDANDO", "INCORRETA", "EMITIDA", "CANCELADA", "REJEITADA", "ESTORNADA"};
  int v = 0;
  if (core::TryStrToInt(s, v) && v >= 1 && v <= 6) return textos[v - 1];
  return s;
}

// Replaces the codes of two columns, recognised by field name, with words. The send does not read
// these cells, so the change affects only what is shown.
TListaErros CarregarPagina(const TPaginaErros& p) {
  return Carregar(p.consulta, p.colunas, [&](const std::string& campo, const std::string& t) {
    if (campo == "cai_status") return TextoStatusCaixa(t);
    if (campo == "nof_status") return TextoStatusNfce(t);
    return t;
  });
}

// Removes the message but leaves the sincronizacao flag alone, so the record stays on its page and
// still waits for upload.
void LimparErro(const TPaginaErros& p, const std::string& chave) {
  long long id = 0;
  // On a page with numeric keys, a key that does not convert ends the call before a transaction
  // starts.
  if (!p.chaveTexto && !core::TryStrToInt64(chave, id)) return;
  Executar(p.limpar, [&](db::Query& q) {
    if (p.chaveTexto)
      q.ParamByName("chave").SetValue(chave);
    else
      q.ParamByName("chave").SetValue(id);
  });
}

// The statement has no key and does not look at sincronizacao: it clears every row of the table
// whose message is not empty.
void LimparTodosErros(const TPaginaErros& p) { Executar(p.limparTodos, nullptr); }

// Tells whether the sale has an NFC-e still waiting. Sale 42 is matched to nof_origem_id '42'; the
// test on nof.sincronizacao also drops sales without an NFC-e, which give false.
bool NfceDaVendaPendente(const std::string& vendaIdpk) {
  long long id = 0;
  // An id that is not a number counts as still pending.
  if (!core::TryStrToInt64(vendaIdpk, id)) return true;
  db::Query q(core::DM().conexaoLeitura);
  q.SetSQL(
      "select nof.nof_idpk from venda left outer join nfce nof on nof_origem_id = CAST(ven_idpk AS VARCHAR(20)) "
      "where ven_idpk = :v and nof.sincronizacao = 1");
  q.ParamByName("v").SetValue(id);
  q.Open();
  return !q.Eof();
}

// Returns the text given by the send that was chosen. Empty text is the answer for an empty row,
// an exception or an unmatched tab, and also when an NFC-e goes through its sale, whose result
// comes back in vendaEnviada instead.
std::string SincronizarRegistro(const TPaginaErros& p, const std::vector<std::string>& linha,
                                std::string* vendaEnviada) {
  // Cleared before anything else, so the caller cannot mistake an id from an earlier call for the
  // result of this one.
  if (vendaEnviada) vendaEnviada->clear();
  if (linha.empty()) return {};
  auto& s = SincronizacaoService();
  const std::string chave = linha[0];
  const std::string vendaAberta = SincronizacaoUI().VendaAbertaIdpk ? SincronizacaoUI().VendaAbertaIdpk() : "";
  try {
    // This tab and the next return before the lock below is taken, so both sends are called
    // without holding it.
    if (p.aba == "VENDA") return s.EnviarVenda(chave, vendaAberta);
    if (p.aba == "DEVOLUÇÃO")
      return s.EnviarDevolucaoFinalizada(core::Usuario().DadosUsuario().EmpresaAbertaIdpk, chave);
    // The other sends run alone on the engine, so they wait here (on the worker, behind the overlay)
    // for a running synchronisation, an automatic cycle included, to end; the record still goes.
    std::unique_lock trava(TravaSincronizacao());
    // Called once the lock is held and before each of the sends below.
    s.PrepararEnvio();
    if (p.aba == "VALE-CRÉDITO") return s.EnviarValesCredito(chave, true);
    if (p.aba == "CAIXA") return s.EnviarCaixa(chave, true);
    if (p.aba == "LANÇAMENTOS CAIXA") return s.EnviarFinanceiroContaLancamento("", chave, true);
    if (p.aba == "CLIENTE") return s.EnviarCliente(chave, true);
    if (p.aba == "CONFIGURAÇÕES") return s.EnviarParametros(chave);
    // Index 11 is the highest one read, hence at least 12 cells; a shorter row falls through to
    // the empty result.
    if (p.aba == "NFCE" && linha.size() >= 12) {
      const std::string vendaIdpk = linha[9];
      // Tested before the origin, so an NFC-e marked 'S' goes by this path even when it also names
      // a sale.
      if (linha[10] == "S") {
        const std::string nfceIdpkNovo = s.EnviarNfceRecebimento(chave, true);
        return nfceIdpkNovo;
      }
      if (!vendaIdpk.empty()) {
        // The NFC-e goes along with its sale, and EnviarVenda is called without the lock, just as
        // for the VENDA tab.
        trava.unlock();
        const std::string vendaIdpkNovo = s.EnviarVenda(vendaIdpk, vendaAberta);
        if (vendaEnviada) *vendaEnviada = vendaIdpkNovo;
        return {};
      }
      // Reached only with no origin and recebimento other than 'S': the NFC-e is then identified
      // by key, series, number and total.
      const std::string serieNfce = linha[2], numeroNfce = linha[3];
      // Undoes the format applied by Texto, so "12,5" becomes 12.5; text that cannot be read as a
      // number counts as 0.
      const double totalNfce = core::StrToFloatDefBR(linha[11], 0);
      const std::string nfceIdpkNovo = ChamarSincronizadorTexto(
          Sincronizacao().Nfce(), KV_OPERACAO(GetExisteNfce, chave, serieNfce, numeroNfce, totalNfce, false));
      return nfceIdpkNovo;
    }
  } catch (const std::exception& e) {
    // The lock, if taken, was already released when the exception left the try block. The failure
    // is logged under the page's own tag and the caller sees only empty text.
    core::DM().RegistrarExcecao(e, p.tag, "frame.erros");
  }
  return {};
}

const std::vector<TColunaErros> kColunasLog = {{"IDPK", 100, "idpk"}, {"CONTEUDO", 600, "err_conteudo"}};

// Takes all entries, whether or not they still wait for upload, and shows their texts unadjusted.
TListaErros CarregarLog() { return Carregar("select idpk, err_conteudo from erro", kColunasLog, nullptr); }

// Only a JSON object is laid out again, with two spaces of indentation at each level. Plain text,
// an array or a bare number comes back exactly as stored.
std::string FormatarErro(const std::string& conteudo) {
  bool ok = false;
  Json j = core::ParseJson(conteudo, &ok);
  if (!ok || !j.is_object()) return conteudo;
  return j.dump(2);
}

// Deletes the whole table, including entries still flagged for upload, which
// VerificarPendenciasEnvioErros would then no longer find.
void ExcluirErros() { Executar("delete from erro", nullptr); }

}  // namespace kv::sync
