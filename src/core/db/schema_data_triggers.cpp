// The triggers of the local schema.
//
// caixa_total keeps, for each cash register, the signed sums of its lines by kind, the figures the
// register screen, the closing panel and the blind closing show. A line counts in a sum by the same
// rules as the register's totals: the opening balance, sales (type 4), receipts (10), sale
// reversals (6, origin 1), receipt reversals (6, origin 5), return reversals (6, origin 11), the
// reversals of any other origin (6), refunds (12), withdrawals,
// closings and top-ups (by description), bonuses (8) and their reversals (9). The trigger runs in
// the transaction that writes the line, so the totals always equal the sum of the committed lines.
//
// produto_contagem keeps the count of each company's products by type and state (variations left
// out), written in the transaction that writes the product, so the product list's type boxes never
// count the catalogue.
//
// cliente_ordem keeps each customer's place in the customer list's orders: written with the customer
// (its company, its upload state, its person) and with the person (its name, or none once the person
// is gone), so the list's pages walk an index in the list's order.
//
// financeiro_movimento_total keeps the receivables list's totals boxes per company and due day,
// written in the transaction that writes the receivable, so that opening the list never sums the
// receivables. Marking a receivable for the receipt (selecionado) changes no figure and writes nothing.
// financeiro_movimento_total_mes keeps the same figures per company and due month and per company as
// a whole, so that the boxes read a few dozen rows rather than every due day.
//
// venda_total_dia and nfce_total_dia keep the sales list's and the NFC-e list's totals boxes per
// company and day (the sales also per kind), written in the transaction that writes the sale or the
// NFC-e, so that the boxes of a period read a few rows a day and never the period's documents. A change
// to a document moves its figures from its old day and box to its new ones.
//
// venda_resumo_pendente names the past days whose management statistics must be summed again: a
// sale (type 'venda') or one of its payment lines written on a day before the engine's today marks
// its day, and the old day too when the sale moved. Today's sales, the counter's constant writes,
// mark nothing: the statistics never keep a day that recent. Only inserts, so no writer waits.
#include <string>
#include <utility>
#include <vector>

#include "core/db/schema.h"

namespace kv::db {

namespace {

// Column of caixa_total and the condition, over the line's variables tp (type), og (origin) and ds
// (description), under which a line's value counts in it.
const std::vector<std::pair<std::string, std::string>>& SomasCaixa() {
  static const std::vector<std::pair<std::string, std::string>> s = {
      {"cxt_saldo_inicial", "ds = 'Abertura de caixa'"},
      {"cxt_vendas", "tp = 4"},
      {"cxt_recebimentos", "tp = 10"},
      {"cxt_estornos_venda", "tp = 6 AND og = 1"},
      {"cxt_estornos_recebimento", "tp = 6 AND og = 5"},
      {"cxt_estornos_devolucao", "tp = 6 AND og = 11"},
      {"cxt_devolucoes", "tp = 12"},
      {"cxt_sangrias", "ds = 'Sangria'"},
      {"cxt_fechamentos", "ds = 'Fechamento de caixa'"},
      {"cxt_suprimentos", "ds = 'Suprimento'"},
      {"cxt_bonificacoes", "tp = 8"},
      {"cxt_estornos_bonificacao", "tp = 9"},
      // Reversals of any other known origin: the register screen and the blind closing count them
      // as exits, the closing panel does not. A reversal without an origin counts nowhere.
      {"cxt_estornos_outros", "tp = 6 AND og NOT IN (1, 5, 11)"},
  };
  return s;
}

std::string Substituir(std::string texto, const std::string& de, const std::string& para) {
  for (size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + para.size()))
    texto.replace(p, de.size(), para);
  return texto;
}

TriggerDef TotaisCaixa() {
  std::string sets, colunas, valores, somas;
  for (const auto& [coluna, condicao] : SomasCaixa()) {
    const std::string variaveis = Substituir(Substituir(Substituir(condicao, "tp", ":tp"), "og", ":og"), "ds", ":ds");
    sets += ", " + coluna + " = " + coluna + " + IIF(" + variaveis + ", :v, 0)";
    colunas += ", " + coluna;
    valores += ", IIF(" + variaveis + ", :v, 0)";
    const std::string linhas =
        Substituir(Substituir(Substituir(condicao, "tp", "fcl_tipo"), "og", "fcl_origem"), "ds", "fcl_descricao");
    somas += ", COALESCE(SUM(IIF(" + linhas + ", fcl_valor, 0)), 0)";
  }
  sets.erase(0, 2);
  TriggerDef t;
  t.name = "TRG_FCL_CAIXA_TOTAL";
  t.table = "financeiro_conta_lancamento";
  // Each pass applies one side of the change: the old line taken out (update, delete), the new one
  // put in (insert, update). A change that touches none of the counted columns writes nothing.
  t.definition =
      "CREATE TRIGGER TRG_FCL_CAIXA_TOTAL FOR financeiro_conta_lancamento INACTIVE AFTER INSERT OR UPDATE OR "
      "DELETE POSITION 0 AS\n"
      "DECLARE VARIABLE i INTEGER = 0;\n"
      "DECLARE VARIABLE cx VARCHAR(32);\n"
      "DECLARE VARIABLE tp INTEGER;\n"
      "DECLARE VARIABLE og INTEGER;\n"
      "DECLARE VARIABLE ds VARCHAR(200);\n"
      "DECLARE VARIABLE v DECIMAL(18,2);\n"
      "BEGIN\n"
      "  IF (UPDATING) THEN\n"
      "    IF (OLD.fcl_caixa_idpk IS NOT DISTINCT FROM NEW.fcl_caixa_idpk AND OLD.fcl_tipo IS NOT DISTINCT FROM "
      "NEW.fcl_tipo AND OLD.fcl_origem IS NOT DISTINCT FROM NEW.fcl_origem AND OLD.fcl_descricao IS NOT DISTINCT FROM "
      "NEW.fcl_descricao AND OLD.fcl_valor IS NOT DISTINCT FROM NEW.fcl_valor) THEN EXIT;\n"
      "  WHILE (i < 2) DO\n"
      "  BEGIN\n"
      "    cx = NULL;\n"
      "    IF (i = 0 AND NOT INSERTING) THEN\n"
      "    BEGIN\n"
      "      cx = OLD.fcl_caixa_idpk; tp = OLD.fcl_tipo; og = OLD.fcl_origem; ds = OLD.fcl_descricao;\n"
      "      v = -COALESCE(OLD.fcl_valor, 0);\n"
      "    END\n"
      "    IF (i = 1 AND NOT DELETING) THEN\n"
      "    BEGIN\n"
      "      cx = NEW.fcl_caixa_idpk; tp = NEW.fcl_tipo; og = NEW.fcl_origem; ds = NEW.fcl_descricao;\n"
      "      v = COALESCE(NEW.fcl_valor, 0);\n"
      "    END\n"
      "    IF (cx IS NOT NULL) THEN\n"
      "    BEGIN\n"
      "      UPDATE caixa_total SET " + sets + " WHERE cxt_caixa_idpk = :cx AND cxt_conexao = CURRENT_CONNECTION;\n"
      "      IF (ROW_COUNT = 0) THEN\n"
      "        INSERT INTO caixa_total (cxt_caixa_idpk, cxt_conexao" + colunas + ") VALUES (:cx, CURRENT_CONNECTION" +
      valores + ");\n"
      "    END\n"
      "    i = i + 1;\n"
      "  END\n"
      "END";
  t.rebuild = {"DELETE FROM caixa_total",
               "INSERT INTO caixa_total (cxt_caixa_idpk, cxt_conexao" + colunas + ") SELECT fcl_caixa_idpk, 0" + somas +
                   " FROM financeiro_conta_lancamento WHERE fcl_caixa_idpk IS NOT NULL GROUP BY fcl_caixa_idpk"};
  t.kept = {"caixa_total"};
  return t;
}

TriggerDef ContagemProdutos() {
  TriggerDef t;
  t.name = "TRG_PRO_CONTAGEM";
  t.table = "produto";
  // As for the register's totals: the old product taken out, the new one put in; a change to none of
  // the counted columns (prices, names, the upload's marks) writes nothing.
  t.definition =
      "CREATE TRIGGER TRG_PRO_CONTAGEM FOR produto INACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0 AS\n"
      "DECLARE VARIABLE i INTEGER = 0;\n"
      "DECLARE VARIABLE e INTEGER;\n"
      "DECLARE VARIABLE tp VARCHAR(1);\n"
      "DECLARE VARIABLE ia INTEGER;\n"
      "DECLARE VARIABLE d INTEGER;\n"
      "BEGIN\n"
      "  IF (UPDATING) THEN\n"
      "    IF (OLD.pro_empresa_idpk IS NOT DISTINCT FROM NEW.pro_empresa_idpk AND OLD.pro_tipo IS NOT DISTINCT FROM "
      "NEW.pro_tipo AND OLD.pro_inativo IS NOT DISTINCT FROM NEW.pro_inativo AND OLD.pro_produto_pai_idpk IS NOT "
      "DISTINCT FROM NEW.pro_produto_pai_idpk) THEN EXIT;\n"
      "  WHILE (i < 2) DO\n"
      "  BEGIN\n"
      "    e = NULL;\n"
      "    IF (i = 0 AND NOT INSERTING) THEN\n"
      "      IF (OLD.pro_produto_pai_idpk IS NULL) THEN\n"
      "      BEGIN\n"
      "        e = OLD.pro_empresa_idpk; tp = COALESCE(OLD.pro_tipo, ''); ia = COALESCE(OLD.pro_inativo, 0); d = -1;\n"
      "      END\n"
      "    IF (i = 1 AND NOT DELETING) THEN\n"
      "      IF (NEW.pro_produto_pai_idpk IS NULL) THEN\n"
      "      BEGIN\n"
      "        e = NEW.pro_empresa_idpk; tp = COALESCE(NEW.pro_tipo, ''); ia = COALESCE(NEW.pro_inativo, 0); d = 1;\n"
      "      END\n"
      "    IF (e IS NOT NULL) THEN\n"
      "    BEGIN\n"
      "      UPDATE produto_contagem SET pct_qtde = pct_qtde + :d WHERE pct_empresa_idpk = :e AND pct_tipo = :tp AND "
      "pct_inativo = :ia AND pct_conexao = CURRENT_CONNECTION;\n"
      "      IF (ROW_COUNT = 0) THEN\n"
      "        INSERT INTO produto_contagem (pct_empresa_idpk, pct_tipo, pct_inativo, pct_conexao, pct_qtde) "
      "VALUES (:e, :tp, :ia, CURRENT_CONNECTION, :d);\n"
      "    END\n"
      "    i = i + 1;\n"
      "  END\n"
      "END";
  t.rebuild = {"DELETE FROM produto_contagem",
               "INSERT INTO produto_contagem (pct_empresa_idpk, pct_tipo, pct_inativo, pct_conexao, pct_qtde) SELECT "
               "pro_empresa_idpk, COALESCE(pro_tipo, ''), COALESCE(pro_inativo, 0), 0, COUNT(*) FROM produto WHERE "
               "pro_produto_pai_idpk IS NULL GROUP BY 1, 2, 3"};
  return t;
}

// The customer's rank in the list's pending-first order: "sincronizacao desc" with a null state last.
std::string RankSincronizacao(const std::string& coluna) {
  return "IIF(" + coluna + " IS NULL, 4294967296, -CAST(" + coluna + " AS BIGINT))";
}

// What both triggers keep, recomputed from the customers and their persons.
std::vector<std::string> RefazerOrdemClientes() {
  return {"DELETE FROM cliente_ordem",
          "INSERT INTO cliente_ordem (clo_cliente_idpk, clo_empresa_idpk, clo_pessoa_idpk, clo_sincronizacao_ordem, clo_nome) "
          "SELECT cli.cli_idpk, cli.cli_empresa_idpk, cli.cli_pessoa_idpk, " + RankSincronizacao("cli.sincronizacao") + ", pes.pes_nome_razaosocial "
          "FROM cliente cli LEFT JOIN pessoa pes ON pes.pes_idpk = cli.cli_pessoa_idpk"};
}

TriggerDef OrdemClientesPorCliente() {
  TriggerDef t;
  t.name = "TRG_CLI_ORDEM";
  t.table = "cliente";
  // A change to none of the kept columns (the customer's other data) writes nothing; a customer whose
  // id changes (the server's id after the upload) moves his row.
  t.definition =
      "CREATE TRIGGER TRG_CLI_ORDEM FOR cliente INACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0 AS\n"
      "DECLARE VARIABLE nome VARCHAR(100);\n"
      "BEGIN\n"
      "  IF (UPDATING) THEN\n"
      "    IF (OLD.cli_idpk IS NOT DISTINCT FROM NEW.cli_idpk AND OLD.cli_empresa_idpk IS NOT DISTINCT FROM "
      "NEW.cli_empresa_idpk AND OLD.cli_pessoa_idpk IS NOT DISTINCT FROM NEW.cli_pessoa_idpk AND OLD.sincronizacao IS NOT "
      "DISTINCT FROM NEW.sincronizacao) THEN EXIT;\n"
      "  IF (DELETING) THEN\n"
      "    DELETE FROM cliente_ordem WHERE clo_cliente_idpk = OLD.cli_idpk;\n"
      "  ELSE\n"
      "  BEGIN\n"
      "    IF (UPDATING) THEN\n"
      "      IF (OLD.cli_idpk IS DISTINCT FROM NEW.cli_idpk) THEN\n"
      "        DELETE FROM cliente_ordem WHERE clo_cliente_idpk = OLD.cli_idpk;\n"
      "    nome = NULL;\n"
      "    SELECT pes_nome_razaosocial FROM pessoa WHERE pes_idpk = NEW.cli_pessoa_idpk INTO :nome;\n"
      "    UPDATE OR INSERT INTO cliente_ordem (clo_cliente_idpk, clo_empresa_idpk, clo_pessoa_idpk, clo_sincronizacao_ordem, "
      "clo_nome) VALUES (NEW.cli_idpk, NEW.cli_empresa_idpk, NEW.cli_pessoa_idpk, " + RankSincronizacao("NEW.sincronizacao") + ", :nome) "
      "MATCHING (clo_cliente_idpk);\n"
      "  END\n"
      "END";
  t.rebuild = RefazerOrdemClientes();
  return t;
}

TriggerDef OrdemClientesPorPessoa() {
  TriggerDef t;
  t.name = "TRG_PES_CLIENTE_ORDEM";
  t.table = "pessoa";
  // The customers of the person's id take its new name; those of an id no person has any more (a
  // person deleted or given the server's id) take none. A change to anything but the name and the id
  // writes nothing. The trigger reads no table of its own (a table its own trigger reads can not be
  // dropped).
  t.definition =
      "CREATE TRIGGER TRG_PES_CLIENTE_ORDEM FOR pessoa INACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0 AS\n"
      "BEGIN\n"
      "  IF (UPDATING) THEN\n"
      "    IF (OLD.pes_idpk IS NOT DISTINCT FROM NEW.pes_idpk AND OLD.pes_nome_razaosocial IS NOT DISTINCT FROM "
      "NEW.pes_nome_razaosocial) THEN EXIT;\n"
      "  IF (DELETING) THEN\n"
      "    UPDATE cliente_ordem SET clo_nome = NULL WHERE clo_pessoa_idpk = OLD.pes_idpk;\n"
      "  ELSE\n"
      "  BEGIN\n"
      "    IF (UPDATING) THEN\n"
      "      IF (OLD.pes_idpk IS DISTINCT FROM NEW.pes_idpk) THEN\n"
      "        UPDATE cliente_ordem SET clo_nome = NULL WHERE clo_pessoa_idpk = OLD.pes_idpk;\n"
      "    UPDATE cliente_ordem SET clo_nome = NEW.pes_nome_razaosocial WHERE clo_pessoa_idpk = NEW.pes_idpk;\n"
      "  END\n"
      "END";
  t.rebuild = RefazerOrdemClientes();
  return t;
}

// What a receivable adds to the receivables' kept figures, for the old row (i = 0, taken out) and the
// new one (i = 1, put in), read by both of their triggers: e (the company) stays null for a row the
// list does not show; s is the sign; aq/av what is still owed, rq/rv what was received. An update to
// none of the columns they read leaves at once. A cancelled receivable counts as owing nothing, as
// the list shows it (summed as owed, the boxes would show money the shop will never receive).
const char* const kFigurasContaReceber =
      "  IF (UPDATING) THEN\n"
      "    IF (OLD.fmo_empresa_idpk IS NOT DISTINCT FROM NEW.fmo_empresa_idpk AND OLD.fmo_excluido IS NOT DISTINCT FROM "
      "NEW.fmo_excluido AND OLD.fmo_status IS NOT DISTINCT FROM NEW.fmo_status AND OLD.fmo_data_vencimento IS NOT "
      "DISTINCT FROM NEW.fmo_data_vencimento AND OLD.fmo_valor IS NOT DISTINCT FROM NEW.fmo_valor AND "
      "OLD.fmo_quitada_valor_bruto IS NOT DISTINCT FROM NEW.fmo_quitada_valor_bruto AND OLD.fmo_quitada_valor_liquido IS "
      "NOT DISTINCT FROM NEW.fmo_quitada_valor_liquido) THEN EXIT;\n"
      "  WHILE (i < 2) DO\n"
      "  BEGIN\n"
      "    e = NULL;\n"
      "    IF (i = 0 AND NOT INSERTING) THEN\n"
      "      IF (OLD.fmo_excluido = 'N' AND OLD.fmo_status <> 'Renegociada') THEN\n"
      "      BEGIN\n"
      "        e = OLD.fmo_empresa_idpk; vc = OLD.fmo_data_vencimento; s = -1;\n"
      "        aq = IIF(OLD.fmo_status <> 'Quitada' AND OLD.fmo_status <> 'Cancelada' AND vc IS NOT NULL, 1, 0);\n"
      "        av = IIF(aq = 1, COALESCE(OLD.fmo_valor, 0) - COALESCE(OLD.fmo_quitada_valor_bruto, 0), 0);\n"
      "        rq = IIF(OLD.fmo_quitada_valor_liquido > 0, 1, 0);\n"
      "        rv = IIF(rq = 1, OLD.fmo_quitada_valor_liquido, 0);\n"
      "      END\n"
      "    IF (i = 1 AND NOT DELETING) THEN\n"
      "      IF (NEW.fmo_excluido = 'N' AND NEW.fmo_status <> 'Renegociada') THEN\n"
      "      BEGIN\n"
      "        e = NEW.fmo_empresa_idpk; vc = NEW.fmo_data_vencimento; s = 1;\n"
      "        aq = IIF(NEW.fmo_status <> 'Quitada' AND NEW.fmo_status <> 'Cancelada' AND vc IS NOT NULL, 1, 0);\n"
      "        av = IIF(aq = 1, COALESCE(NEW.fmo_valor, 0) - COALESCE(NEW.fmo_quitada_valor_bruto, 0), 0);\n"
      "        rq = IIF(NEW.fmo_quitada_valor_liquido > 0, 1, 0);\n"
      "        rv = IIF(rq = 1, NEW.fmo_quitada_valor_liquido, 0);\n"
      "      END\n";

// The same figures summed over the receivables the list shows, for the rebuilds (to be grouped).
const char* const kSomasContasReceber =
    "COALESCE(SUM(IIF(fmo_status <> 'Quitada' AND fmo_status <> 'Cancelada' AND fmo_data_vencimento IS NOT NULL, "
    "COALESCE(fmo_valor, 0) - COALESCE(fmo_quitada_valor_bruto, 0), 0)), 0), "
    "COALESCE(SUM(IIF(fmo_status <> 'Quitada' AND fmo_status <> 'Cancelada' AND fmo_data_vencimento IS NOT NULL, "
    "1, 0)), 0), COALESCE(SUM(IIF(fmo_quitada_valor_liquido > 0, fmo_quitada_valor_liquido, 0)), 0), "
    "COALESCE(SUM(IIF(fmo_quitada_valor_liquido > 0, 1, 0)), 0) FROM financeiro_movimento WHERE fmo_excluido = 'N' "
    "AND fmo_status <> 'Renegociada'";

TriggerDef TotaisContasReceber() {
  TriggerDef t;
  t.name = "TRG_FMO_TOTAL";
  t.table = "financeiro_movimento";
  // A row counts when the list shows it (not deleted, not renegotiated). What is still owed is the
  // amount less the principal settled, of a row neither received nor cancelled with a due day; what
  // was received is the net paid, when above zero. A null paid amount counts as nothing paid.
  t.definition =
      "CREATE TRIGGER TRG_FMO_TOTAL FOR financeiro_movimento INACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 0 AS\n"
      "DECLARE VARIABLE i INTEGER = 0;\n"
      "DECLARE VARIABLE e INTEGER;\n"
      "DECLARE VARIABLE vc DATE;\n"
      "DECLARE VARIABLE s INTEGER;\n"
      "DECLARE VARIABLE av DECIMAL(18,2);\n"
      "DECLARE VARIABLE aq INTEGER;\n"
      "DECLARE VARIABLE rv DECIMAL(18,2);\n"
      "DECLARE VARIABLE rq INTEGER;\n"
      "BEGIN\n"
      + std::string(kFigurasContaReceber) +
      "    IF (e IS NOT NULL) THEN\n"
      "    BEGIN\n"
      "      UPDATE financeiro_movimento_total SET fmt_aberto_valor = fmt_aberto_valor + :s * :av, "
      "fmt_aberto_qtde = fmt_aberto_qtde + :s * :aq, fmt_recebido_valor = fmt_recebido_valor + :s * :rv, "
      "fmt_recebido_qtde = fmt_recebido_qtde + :s * :rq WHERE fmt_empresa_idpk = :e AND fmt_vencimento IS NOT DISTINCT "
      "FROM :vc AND fmt_conexao = CURRENT_CONNECTION;\n"
      "      IF (ROW_COUNT = 0) THEN\n"
      "        INSERT INTO financeiro_movimento_total (fmt_empresa_idpk, fmt_vencimento, fmt_conexao, fmt_aberto_valor, "
      "fmt_aberto_qtde, fmt_recebido_valor, fmt_recebido_qtde) VALUES (:e, :vc, CURRENT_CONNECTION, :s * :av, :s * :aq, "
      ":s * :rv, :s * :rq);\n"
      "    END\n"
      "    i = i + 1;\n"
      "  END\n"
      "END";
  t.rebuild = {"DELETE FROM financeiro_movimento_total",
               "INSERT INTO financeiro_movimento_total (fmt_empresa_idpk, fmt_vencimento, fmt_conexao, fmt_aberto_valor, "
               "fmt_aberto_qtde, fmt_recebido_valor, fmt_recebido_qtde) SELECT fmo_empresa_idpk, fmo_data_vencimento, 0, " +
                   std::string(kSomasContasReceber) + " GROUP BY fmo_empresa_idpk, fmo_data_vencimento"};
  return t;
}

TriggerDef TotaisMesContasReceber() {
  TriggerDef t;
  t.name = "TRG_FMO_TOTAL_MES";
  t.table = "financeiro_movimento";
  // The figures of TRG_FMO_TOTAL, by the same rules, added to the company's whole (the row without a
  // month) and, for a row with a due day, to its due month (the month's first day).
  t.definition =
      "CREATE TRIGGER TRG_FMO_TOTAL_MES FOR financeiro_movimento INACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 1 AS\n"
      "DECLARE VARIABLE i INTEGER = 0;\n"
      "DECLARE VARIABLE j INTEGER;\n"
      "DECLARE VARIABLE e INTEGER;\n"
      "DECLARE VARIABLE vc DATE;\n"
      "DECLARE VARIABLE m DATE;\n"
      "DECLARE VARIABLE s INTEGER;\n"
      "DECLARE VARIABLE av DECIMAL(18,2);\n"
      "DECLARE VARIABLE aq INTEGER;\n"
      "DECLARE VARIABLE rv DECIMAL(18,2);\n"
      "DECLARE VARIABLE rq INTEGER;\n"
      "BEGIN\n"
      + std::string(kFigurasContaReceber) +
      "    j = 0;\n"
      "    WHILE (e IS NOT NULL AND j < 2) DO\n"
      "    BEGIN\n"
      "      m = NULL;\n"
      "      IF (j = 1) THEN m = DATEADD(1 - EXTRACT(DAY FROM vc) DAY TO vc);\n"
      "      IF (j = 0 OR vc IS NOT NULL) THEN\n"
      "      BEGIN\n"
      "        UPDATE financeiro_movimento_total_mes SET fmm_aberto_valor = fmm_aberto_valor + :s * :av, "
      "fmm_aberto_qtde = fmm_aberto_qtde + :s * :aq, fmm_recebido_valor = fmm_recebido_valor + :s * :rv, "
      "fmm_recebido_qtde = fmm_recebido_qtde + :s * :rq WHERE fmm_empresa_idpk = :e AND fmm_mes IS NOT DISTINCT FROM :m "
      "AND fmm_conexao = CURRENT_CONNECTION;\n"
      "        IF (ROW_COUNT = 0) THEN\n"
      "          INSERT INTO financeiro_movimento_total_mes (fmm_empresa_idpk, fmm_mes, fmm_conexao, fmm_aberto_valor, "
      "fmm_aberto_qtde, fmm_recebido_valor, fmm_recebido_qtde) VALUES (:e, :m, CURRENT_CONNECTION, :s * :av, :s * :aq, "
      ":s * :rv, :s * :rq);\n"
      "      END\n"
      "      j = j + 1;\n"
      "    END\n"
      "    i = i + 1;\n"
      "  END\n"
      "END";
  const std::string somas = kSomasContasReceber;
  const std::string inserir =
      "INSERT INTO financeiro_movimento_total_mes (fmm_empresa_idpk, fmm_mes, fmm_conexao, fmm_aberto_valor, "
      "fmm_aberto_qtde, fmm_recebido_valor, fmm_recebido_qtde) ";
  t.rebuild = {"DELETE FROM financeiro_movimento_total_mes",
               inserir + "SELECT fmo_empresa_idpk, NULL, 0, " + somas + " GROUP BY fmo_empresa_idpk",
               inserir + "SELECT fmo_empresa_idpk, DATEADD(1 - EXTRACT(DAY FROM fmo_data_vencimento) DAY TO "
                         "fmo_data_vencimento), 0, " + somas + " AND fmo_data_vencimento IS NOT NULL GROUP BY 1, 2"};
  return t;
}

TriggerDef ResumoDiaVenda() {
  TriggerDef t;
  t.name = "TRG_VEN_RESUMO_DIA";
  t.table = "venda";
  // A change to none of the summed columns (the upload's marks, the customer) marks nothing.
  t.definition =
      "CREATE TRIGGER TRG_VEN_RESUMO_DIA FOR venda INACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 1 AS\n"
      "BEGIN\n"
      "  IF (UPDATING) THEN\n"
      "    IF (OLD.ven_empresa_idpk IS NOT DISTINCT FROM NEW.ven_empresa_idpk AND OLD.ven_data IS NOT DISTINCT FROM "
      "NEW.ven_data AND OLD.ven_tipo IS NOT DISTINCT FROM NEW.ven_tipo AND OLD.ven_status IS NOT DISTINCT FROM "
      "NEW.ven_status AND OLD.ven_vendedor_idpk IS NOT DISTINCT FROM NEW.ven_vendedor_idpk AND OLD.ven_valor_total IS NOT "
      "DISTINCT FROM NEW.ven_valor_total AND OLD.ven_idpk IS NOT DISTINCT FROM NEW.ven_idpk) THEN EXIT;\n"
      "  IF (NOT INSERTING) THEN\n"
      "    IF (OLD.ven_tipo = 'venda' AND OLD.ven_data < CURRENT_DATE) THEN\n"
      "      INSERT INTO venda_resumo_pendente (vrp_empresa_idpk, vrp_data) VALUES (OLD.ven_empresa_idpk, OLD.ven_data);\n"
      "  IF (NOT DELETING) THEN\n"
      "    IF (NEW.ven_tipo = 'venda' AND NEW.ven_data < CURRENT_DATE AND (INSERTING OR OLD.ven_tipo IS DISTINCT FROM "
      "NEW.ven_tipo OR OLD.ven_empresa_idpk IS DISTINCT FROM NEW.ven_empresa_idpk OR OLD.ven_data IS DISTINCT FROM "
      "NEW.ven_data)) THEN\n"
      "      INSERT INTO venda_resumo_pendente (vrp_empresa_idpk, vrp_data) VALUES (NEW.ven_empresa_idpk, NEW.ven_data);\n"
      "END";
  // Nothing summed is kept from a time the trigger did not watch.
  t.rebuild = {"DELETE FROM venda_resumo_pendente", "DELETE FROM venda_resumo_dia"};
  return t;
}

TriggerDef ResumoDiaPagamento() {
  TriggerDef t;
  t.name = "TRG_VFP_RESUMO_DIA";
  t.table = "venda_forma_pagamento";
  t.definition =
      "CREATE TRIGGER TRG_VFP_RESUMO_DIA FOR venda_forma_pagamento INACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 1 AS\n"
      "DECLARE VARIABLE i INTEGER = 0;\n"
      "DECLARE VARIABLE v INTEGER;\n"
      "DECLARE VARIABLE e INTEGER;\n"
      "DECLARE VARIABLE d DATE;\n"
      "BEGIN\n"
      "  IF (UPDATING) THEN\n"
      "    IF (OLD.vfp_venda_idpk IS NOT DISTINCT FROM NEW.vfp_venda_idpk AND OLD.situacao IS NOT DISTINCT FROM "
      "NEW.situacao AND OLD.vfp_forma_pagamento_descricao IS NOT DISTINCT FROM NEW.vfp_forma_pagamento_descricao AND "
      "OLD.vfp_forma_pagamento_valor IS NOT DISTINCT FROM NEW.vfp_forma_pagamento_valor) THEN EXIT;\n"
      "  WHILE (i < 2) DO\n"
      "  BEGIN\n"
      "    v = NULL;\n"
      "    IF (i = 0 AND NOT INSERTING) THEN v = OLD.vfp_venda_idpk;\n"
      "    IF (i = 1 AND NOT DELETING) THEN v = NEW.vfp_venda_idpk;\n"
      "    IF (v IS NOT NULL) THEN\n"
      "    BEGIN\n"
      "      e = NULL;\n"
      "      d = NULL;\n"
      // A sale deleted with its lines has marked its day itself.
      "      SELECT ven_empresa_idpk, ven_data FROM venda WHERE ven_idpk = :v AND ven_tipo = 'venda' INTO :e, :d;\n"
      "      IF (d < CURRENT_DATE) THEN\n"
      "        INSERT INTO venda_resumo_pendente (vrp_empresa_idpk, vrp_data) VALUES (:e, :d);\n"
      "    END\n"
      "    i = i + 1;\n"
      "  END\n"
      "END";
  t.rebuild = {"DELETE FROM venda_resumo_pendente", "DELETE FROM venda_resumo_dia"};
  return t;
}

// A list's totals boxes kept per company and day (and further key columns) by a trigger that takes
// the old row out of its day and puts the new one in, as the register's totals: the count and amount
// of every row that counts, and of each box's rows. In the conditions, "@column" is a column of the
// watched row.
struct TotaisDia {
  std::string trigger, tabela;  // "TRG_...", the watched table
  std::string mantida, k;       // the kept table and its column prefix
  std::string empresa, dia, valor;
  std::vector<std::pair<std::string, std::string>> chaves;  // further key: kept column, watched column
  std::vector<std::string> outras;                          // further watched columns the boxes read
  std::string conta;                                        // the condition of a row that counts
  std::vector<std::pair<std::string, std::string>> caixas;  // a box's column stem and its condition
};

TriggerDef TotaisDiaTrigger(const TotaisDia& t) {
  std::vector<std::string> vistas = {t.empresa, t.dia, t.valor};
  for (const auto& c : t.chaves) vistas.push_back(c.second);
  vistas.insert(vistas.end(), t.outras.begin(), t.outras.end());
  const auto sobre = [&](std::string texto, const std::string& lado) {
    for (const auto& c : vistas) texto = Substituir(texto, "@" + c, lado + c);
    return texto;
  };
  const std::string lados[2] = {"OLD.", "NEW."};
  std::string declara, atribui[2], chaveIgual, chaveColunas, chaveValores, grupo = t.empresa + ", " + t.dia;
  for (size_t i = 0; i < t.chaves.size(); ++i) {
    const std::string c = "c" + std::to_string(i);
    declara += "DECLARE VARIABLE " + c + " TYPE OF COLUMN " + t.tabela + "." + t.chaves[i].second + ";\n";
    for (int l = 0; l < 2; ++l) atribui[l] += " " + c + " = " + lados[l] + t.chaves[i].second + ";";
    chaveIgual += " AND " + t.chaves[i].first + " = :" + c;
    chaveColunas += ", " + t.chaves[i].first;
    chaveValores += ", :" + c;
    grupo += ", " + t.chaves[i].second;
  }
  std::string sets = t.k + "qtde = " + t.k + "qtde + :s, " + t.k + "valor = " + t.k + "valor + :s * :v";
  std::string colunas = t.k + "qtde, " + t.k + "valor", valores = ":s, :s * :v";
  std::string somas = "COUNT(*), COALESCE(SUM(" + t.valor + "), 0)";
  for (size_t i = 0; i < t.caixas.size(); ++i) {
    const auto& [nome, condicao] = t.caixas[i];
    const std::string q = t.k + nome + "_qtde", v = t.k + nome + "_valor", b = "b" + std::to_string(i);
    declara += "DECLARE VARIABLE " + b + " INTEGER;\n";
    for (int l = 0; l < 2; ++l) atribui[l] += " " + b + " = IIF(" + sobre(condicao, lados[l]) + ", 1, 0);";
    sets += ", " + q + " = " + q + " + :s * :" + b + ", " + v + " = " + v + " + :s * :" + b + " * :v";
    colunas += ", " + q + ", " + v;
    valores += ", :s * :" + b + ", :s * :" + b + " * :v";
    const std::string linha = sobre(condicao, "");
    somas += ", COALESCE(SUM(IIF(" + linha + ", 1, 0)), 0), COALESCE(SUM(IIF(" + linha + ", " + t.valor + ", 0)), 0)";
  }
  std::string igual;
  for (const auto& c : vistas) igual += std::string(igual.empty() ? "" : " AND ") + "OLD." + c + " IS NOT DISTINCT FROM NEW." + c;
  std::string lado[2];
  for (int l = 0; l < 2; ++l)
    lado[l] = "      IF (" + sobre(t.conta, lados[l]) + ") THEN\n"
              "      BEGIN\n"
              "        e = " + lados[l] + t.empresa + "; d = " + lados[l] + t.dia + "; v = COALESCE(" + lados[l] + t.valor +
              ", 0); s = " + (l ? "1" : "-1") + ";" + atribui[l] + "\n"
              "      END\n";
  const std::string chave = t.k + "empresa_idpk, " + t.k + "data" + chaveColunas + ", " + t.k + "conexao";
  TriggerDef r;
  r.name = t.trigger;
  r.table = t.tabela;
  // A change to none of the watched columns (the upload's marks, the customer, the XML) writes nothing.
  r.definition =
      "CREATE TRIGGER " + t.trigger + " FOR " + t.tabela + " INACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 2 AS\n"
      "DECLARE VARIABLE i INTEGER = 0;\n"
      "DECLARE VARIABLE e INTEGER;\n"
      "DECLARE VARIABLE d DATE;\n"
      "DECLARE VARIABLE s INTEGER;\n"
      "DECLARE VARIABLE v DECIMAL(18,2);\n" + declara +
      "BEGIN\n"
      "  IF (UPDATING) THEN\n"
      "    IF (" + igual + ") THEN EXIT;\n"
      "  WHILE (i < 2) DO\n"
      "  BEGIN\n"
      "    e = NULL;\n"
      "    IF (i = 0 AND NOT INSERTING) THEN\n" + lado[0] +
      "    IF (i = 1 AND NOT DELETING) THEN\n" + lado[1] +
      "    IF (e IS NOT NULL AND d IS NOT NULL) THEN\n"
      "    BEGIN\n"
      "      UPDATE " + t.mantida + " SET " + sets + " WHERE " + t.k + "empresa_idpk = :e AND " + t.k + "data = :d" + chaveIgual +
      " AND " + t.k + "conexao = CURRENT_CONNECTION;\n"
      "      IF (ROW_COUNT = 0) THEN\n"
      "        INSERT INTO " + t.mantida + " (" + chave + ", " + colunas + ") VALUES (:e, :d" + chaveValores +
      ", CURRENT_CONNECTION, " + valores + ");\n"
      "    END\n"
      "    i = i + 1;\n"
      "  END\n"
      "END";
  r.rebuild = {"DELETE FROM " + t.mantida,
               "INSERT INTO " + t.mantida + " (" + chave + ", " + colunas + ") SELECT " + grupo + ", 0, " + somas + " FROM " +
                   t.tabela + " WHERE " + t.empresa + " IS NOT NULL AND " + t.dia + " IS NOT NULL AND (" + sobre(t.conta, "") +
                   ") GROUP BY " + grupo};
  return r;
}

// The sales list's boxes: the kinds of sale it lists, by status.
TriggerDef TotaisDiaVenda() {
  return TotaisDiaTrigger({"TRG_VEN_TOTAL_DIA", "venda", "venda_total_dia", "vtd_",
                           "ven_empresa_idpk", "ven_data", "ven_valor_total",
                           {{"vtd_tipo", "ven_tipo"}},
                           {"ven_status"},
                           "@ven_tipo IN ('venda', 'bonificação')",
                           {{"finalizada", "@ven_status = 'Finalizada'"},
                            {"cancelada", "@ven_status = 'Cancelada'"},
                            {"prevista", "@ven_status = 'Prevista'"}}});
}

// The NFC-e list's boxes: every NFC-e with an issue day, by status.
TriggerDef TotaisDiaNfce() {
  return TotaisDiaTrigger({"TRG_NOF_TOTAL_DIA", "nfce", "nfce_total_dia", "ntd_",
                           "nof_empresa_idpk", "nof_data_emissao", "nof_total_nota",
                           {},
                           {"nof_status"},
                           "1 = 1",
                           {{"aguardando", "@nof_status = 1"},
                            {"incorreta", "@nof_status = 2"},
                            {"emitida", "@nof_status = 3"},
                            {"cancelada", "@nof_status = 4"},
                            {"rejeitada", "@nof_status = 5"},
                            {"estornada", "@nof_status = 6"}}});
}

}  // namespace

const std::vector<TriggerDef>& SchemaTriggers() {
  static const std::vector<TriggerDef> triggers = {TotaisCaixa(), ContagemProdutos(), TotaisContasReceber(),
                                                   TotaisMesContasReceber(), ResumoDiaVenda(), ResumoDiaPagamento(),
                                                   OrdemClientesPorCliente(), OrdemClientesPorPessoa(),
                                                   TotaisDiaVenda(), TotaisDiaNfce()};
  return triggers;
}

}  // namespace kv::db
