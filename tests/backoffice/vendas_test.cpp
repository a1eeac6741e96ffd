// The sales list and the sale view on a real local database: one row per sale whatever NFC-e rows
// it has, totals that agree with one grouped query, totals kept per day equal to the sums after every
// write, searches and filters with every value bound, paging without repeats, the view's NFC-e lookup
// (never by an empty key), its error lines and the two writes it makes.
#include <QStringList>

#include "backoffice/vendas.h"
#include "backoffice/venda_visualizar.h"
#include "core/db/update_db.h"
#include "core/valor_monetario.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

class VendasTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    hoje = QDate(2026, 3, 20);
  }
  void Venda(int id, const std::string& numero, const char* status = "Finalizada", double valor = 10, const std::string& cliente = "",
             const char* tipo = "venda", const char* vendedor = "null", int sinc = 0, const QDate& dia = QDate(2026, 3, 10),
             const std::string& chave = "") {
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, sincronizacao, "
         "ven_vendedor_idpk, ven_cliente_nome, ven_valor_total, ven_idempotente) values (" +
         std::to_string(id) + ", '" + numero + "', 1, '" + tipo + "', '" + status + "', '" + dia.toString(Qt::ISODate).toStdString() +
         "', '10:" + std::to_string(10 + (id % 40 + 40) % 40) + ":00', " + std::to_string(sinc) + ", " + vendedor + ", '" + cliente +
         "', " + std::to_string(valor) + ", " + (chave.empty() ? "null" : "'" + chave + "'") + ")");
  }
  void Nfce(int id, const std::string& origem, int status, int origemTipo = 1, const std::string& numero = "1",
            const std::string& chaveOrigem = "", const std::string& erroSinc = "") {
    Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id, nof_numero, nof_serie, "
         "origem_idempotente, erro_sincronizacao, nof_chave) values (" + std::to_string(id) + ", 1, " + std::to_string(status) + ", " +
         std::to_string(origemTipo) + ", " + (origem.empty() ? "null" : "'" + origem + "'") + ", '" + numero + "', '1', " +
         (chaveOrigem.empty() ? "null" : "'" + chaveOrigem + "'") + ", " + (erroSinc.empty() ? "null" : "'" + erroSinc + "'") +
         ", '4326" + std::to_string(id) + "')");
  }
  TConsultaVendas Consulta(const QString& busca = {}) {
    TConsultaVendas c;
    c.EmpresaIdpk = "1";
    c.UsuarioIdpk = "7";
    c.Filtro = TFiltroVendaValores::Padrao(hoje);
    c.Busca = busca;
    c.Quantidade = 100;
    return c;
  }
  QStringList Numeros(const TConsultaVendas& c) {
    QStringList r;
    for (const auto& d : BuscarVendas(*ctx, c)) r << d.NumeroVenda;
    r.sort();
    return r;
  }
  QDate hoje;
};

TEST_F(VendasTest, OneRowPerSaleAndTotalsAgreeWithAGroupedQuery) {
  Venda(1, "1", "Finalizada", 100);
  Venda(2, "2", "Finalizada", 33.33);
  Venda(3, "3", "Cancelada", 50);
  Venda(4, "4", "Prevista", 20);
  Venda(5, "5", "Pendente", 7);
  Venda(6, "6", "Finalizada", 1, "", "pedido");        // an order: not a sale
  Venda(7, "7", "Finalizada", 5, "", "bonificação");
  Venda(8, "8", "Finalizada", 9, "", "venda", "null", 0, QDate(2025, 1, 1));  // outside the range
  Nfce(10, "1", 5);   // rejected, then issued again
  Nfce(11, "1", 3);
  Nfce(12, "2", 3, 2);  // a receivable's receipt NFC-e, not the sale's
  const auto lista = BuscarVendas(*ctx, Consulta());
  QStringList ids;
  for (const auto& d : lista) ids << d.VendaIdpk;
  EXPECT_EQ(ids.size(), 6);
  EXPECT_EQ(ids.removeDuplicates(), 0);
  for (const auto& d : lista) {
    if (d.VendaIdpk == "1") {
      EXPECT_TRUE(d.TemNfce);
      EXPECT_EQ(d.NfceIdpk, "11");  // the authorised one
      EXPECT_FALSE(d.TemErro);
      EXPECT_EQ(d.DataVenda, "10/03/2026 10:11");
    }
    if (d.VendaIdpk == "2") EXPECT_FALSE(d.TemNfce);
  }
  const auto totais = BuscarTotalizadoresVendas(*ctx, Consulta());
  ASSERT_EQ(totais.size(), 4u);
  const double grupo = Num(
      "select sum(ven_valor_total) from venda where ven_empresa_idpk = 1 and ven_tipo in ('venda', 'bonificação') and "
      "ven_data between '2026-02-20' and '2026-03-20'");
  EXPECT_EQ(totais[0].Quantidade, 6);
  EXPECT_NEAR(totais[0].Valor, grupo, 0.001);
  EXPECT_NEAR(totais[0].Valor, 215.33, 0.001);
  EXPECT_EQ(totais[1].Status, "Prevista");
  EXPECT_EQ(totais[1].Quantidade, 1);
  EXPECT_EQ(totais[2].Quantidade, 1);
  EXPECT_NEAR(totais[2].Valor, 50, 0.001);
  EXPECT_EQ(totais[3].Quantidade, 3);
  EXPECT_NEAR(totais[3].Valor, 138.33, 0.001);
  // The NFC-e filter counts each sale once too.
  TConsultaVendas c = Consulta();
  c.Filtro.NfceGerada = 1;
  EXPECT_EQ(Numeros(c), QStringList{"1"});
  EXPECT_EQ(BuscarTotalizadoresVendas(*ctx, c)[0].Quantidade, 1);
  c.Filtro.NfceGerada = 2;
  EXPECT_EQ(Numeros(c).size(), 5);
  // The status filter narrows the list, not the totals.
  c = Consulta();
  c.Filtro.Status = 2;
  EXPECT_EQ(Numeros(c), QStringList{"3"});
  EXPECT_EQ(BuscarTotalizadoresVendas(*ctx, c)[0].Quantidade, 6);
}

TEST_F(VendasTest, SearchesAndFiltersBindEveryValue) {
  Venda(1, "15", "Finalizada", 10, "José da Silva", "venda", "7");
  Venda(2, "150", "Finalizada", 10, "Maria 100%", "venda", "8");
  Venda(3, "3", "Finalizada", 10, "Ana O''Brien", "bonificação", "null", 1);
  Venda(4, "4", "Finalizada", 10, "", "venda", "8", 0);
  Exec("update venda set ven_cliente_apelido = 'Zezinho' where ven_idpk = 1");
  Exec("update venda set erro_sincronizacao = 'falhou' where ven_idpk = 4");
  struct {
    const char* busca;
    QStringList esperado;
  } casos[] = {
      {"15", {"15"}},
      {" 15 ", {"15"}},
      {"0015", {"15"}},
      {"0", {"150"}},  // no sale 0: a name search ("Maria 100%")
      {"jose", {"15"}},
      {"zezinho", {"15"}},
      {"100%", {"150"}},
      {"%", {"15", "150", "3", "4"}},  // typed wildcards act as such
      {"_", {"15", "150", "3"}},
      {"o'brien", {"3"}},
      {"x' or '1'='1", {}},
      {"12345678901234567890123456789012345678901234567890", {}},
      {" ", {"15", "150", "3"}},  // blanks are a name search as typed
      {"   ", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.busca);
    EXPECT_EQ(Numeros(Consulta(QString::fromUtf8(c.busca))), c.esperado);
  }
  TConsultaVendas c = Consulta();
  c.Filtro.VendedorIdpk = "8";
  EXPECT_EQ(Numeros(c), (QStringList{"150", "4"}));
  c.Filtro.VendedorIdpk = "nobody";  // not a number: filters nothing
  EXPECT_EQ(Numeros(c).size(), 4);
  c = Consulta();
  c.Filtro.Tipo = 2;
  EXPECT_EQ(Numeros(c), QStringList{"3"});
  c = Consulta();
  c.Filtro.Sincronizacao = 2;
  EXPECT_EQ(Numeros(c), QStringList{"3"});
  c.Filtro.Sincronizacao = 3;
  EXPECT_EQ(Numeros(c), QStringList{"4"});
  c = Consulta();
  c.SomenteDoVendedor = true;  // the user's own and those without a seller
  EXPECT_EQ(Numeros(c), (QStringList{"15", "3"}));
  EXPECT_EQ(BuscarTotalizadoresVendas(*ctx, c)[0].Quantidade, 2);
  EXPECT_EQ(VendaPorNumero(*ctx, "1", "150"), "2");
  EXPECT_EQ(VendaPorNumero(*ctx, "1", "99"), "");
  // A sale the server has not numbered yet goes by its negative number: -2 finds it and 2 finds only
  // the server's sale 2; the totals count what was found.
  Venda(5, "-2", "Finalizada", 10, "Pedro");
  Venda(6, "2", "Finalizada", 10, "Paula");
  EXPECT_EQ(Numeros(Consulta("-2")), QStringList{"-2"});
  EXPECT_EQ(Numeros(Consulta("2")), QStringList{"2"});
  EXPECT_EQ(BuscarTotalizadoresVendas(*ctx, Consulta("-2"))[0].Quantidade, 1);
  // The number compares as a number: stored with leading zeros it is still found, in the list and in
  // its totals, and a number that is not one (a peer's) fails nothing.
  Venda(7, "016", "Finalizada", 10);
  Venda(9, "-007", "Finalizada", 10);
  Venda(10, "A1", "Finalizada", 10);
  EXPECT_EQ(Numeros(Consulta("16")), QStringList{"016"});
  EXPECT_EQ(Numeros(Consulta("-7")), QStringList{"-007"});
  EXPECT_EQ(Numeros(Consulta("7")), QStringList{});
  EXPECT_EQ(BuscarTotalizadoresVendas(*ctx, Consulta("016"))[0].Quantidade, 1);
}

// The saved file's "where": every condition in brackets, the status last, no dates.
TEST(VendasWhereSalvo, RecordsEachConditionInItsOrder) {
  TFiltroVendaValores f = TFiltroVendaValores::Padrao(QDate(2026, 3, 20));
  EXPECT_EQ(TextoWhereFiltroVenda(f), "(ven_tipo IN ('venda', 'bonificação'))");
  f.Tipo = 2;
  f.VendedorIdpk = "8";
  f.Sincronizacao = 3;
  f.NfceGerada = 2;
  f.Status = 3;
  EXPECT_EQ(TextoWhereFiltroVenda(f),
            "(ven_tipo = 'bonificação') and (ven_vendedor_idpk = 8) and (ven.erro_sincronizacao <> '') and "
            "(nfce.nof_idpk is null) and (ven_status = 'Prevista')");
  f.Tipo = 1;
  f.VendedorIdpk.clear();
  f.Sincronizacao = 1;
  f.NfceGerada = 1;
  f.Status = 1;
  EXPECT_EQ(TextoWhereFiltroVenda(f),
            "(ven_tipo = 'venda') and (ven.sincronizacao = 0) and (nfce.nof_idpk is not null) and (ven_status = 'Finalizada')");
}

TEST_F(VendasTest, PagesNeverRepeatOrSkip) {
  for (int i = 1; i <= 75; ++i) Venda(i, std::to_string(i), "Finalizada", 1, "", "venda", "null", i % 3 == 0 ? 1 : 0);
  // A state above 1 comes before all the others, the higher first; no state comes after them all.
  for (int i = 76; i <= 80; ++i) Venda(i, std::to_string(i), "Finalizada", 1, "", "venda", "null", i == 76 ? 2 : 3);
  Exec("update venda set sincronizacao = null where ven_idpk > 77");
  // Several sales on the same day and minute: the id breaks the tie.
  Exec("update venda set ven_hora = '10:00:00'");
  // Pages of 30 and of 7 (a page ending inside the waiting sales, one across into the sent ones).
  for (const int tamanho : {30, 7}) {
    SCOPED_TRACE(tamanho);
    QStringList todos;
    std::vector<size_t> tamanhos;
    for (int pular = 0;; pular += tamanho) {
      TConsultaVendas c = Consulta();
      c.Pular = pular;
      c.Quantidade = tamanho;
      const auto p = BuscarVendas(*ctx, c);
      tamanhos.push_back(p.size());
      for (const auto& d : p) todos << d.VendaIdpk;
      if (p.empty()) break;
    }
    EXPECT_EQ(todos.size(), 80);
    EXPECT_EQ(todos.removeDuplicates(), 0);
    if (tamanho == 30) EXPECT_EQ(tamanhos, (std::vector<size_t>{30, 30, 20, 0}));
    // States above 1, then pending upload, newest first; then the sent ones; then those of no state.
    EXPECT_EQ(todos.mid(0, 3), (QStringList{"77", "76", "75"}));
    EXPECT_EQ(todos[26], "3");
    EXPECT_EQ(todos[27], "74");
    EXPECT_EQ(todos.mid(77), (QStringList{"80", "79", "78"}));
  }
}

// The page and the totals read the company's period through an index (never the whole table),
// and each listed sale finds its NFC-e through the origin index, whatever the filter; the totals of
// a period and a kind read its kept days.
TEST_F(VendasTest, PageAndTotalsPlansReadThroughIndexes) {
  // A year of sales, half with their NFC-e, and the index statistics as a working shop has them.
  CriarIndices({"venda", "nfce"});
  Exec("execute block as declare i int = 1; begin while (i <= 6000) do begin "
       "insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, sincronizacao, "
       "ven_valor_total, ven_cliente_nome) values (:i, :i, 1, 'venda', iif(mod(:i, 5) = 0, 'Cancelada', 'Finalizada'), "
       "dateadd(-mod(:i, 365) day to date '2026-03-20'), '11:00:00', iif(mod(:i, 100) = 0, 1, 0), 10, 'Cliente ' || :i); "
       "if (mod(:i, 2) = 0) then insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id, nof_numero, "
       "nof_serie) values (:i, 1, 3, 1, :i, :i, '1'); i = i + 1; end end");
  RecalcularEstatisticas({"venda", "nfce"});
  struct Caso {
    const char* nome;
    int status, tipo, sinc;
    const char *vendedor, *busca;
    bool mantidos;  // the totals from the kept days
  } casos[] = {{"default", 0, 0, 0, "", "", true},      {"finished", 1, 0, 0, "", "", true},
               {"bonus", 0, 2, 0, "", "", true},        {"pending", 0, 0, 2, "", "", false},
               {"seller", 0, 0, 0, "7", "", false},     {"number", 0, 0, 0, "", "12", false},
               {"name", 0, 0, 0, "", "cliente", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    TConsultaVendas q = Consulta(QString::fromUtf8(c.busca));
    q.Quantidade = 30;
    q.Filtro.Status = c.status;
    q.Filtro.Tipo = c.tipo;
    q.Filtro.Sincronizacao = c.sinc;
    q.Filtro.VendedorIdpk = QString::fromUtf8(c.vendedor);
    std::vector<std::string> pagina, totais;
    q.Planos = &pagina;
    BuscarVendas(*ctx, q);
    q.Pular = 100000;  // past the end: the sales of no known state are looked for too
    BuscarVendas(*ctx, q);
    q.Planos = &totais;
    BuscarTotalizadoresVendas(*ctx, q);
    // Each page with its NFC-e in one statement (each sale's through the origin index), the totals
    // in another.
    ASSERT_GE(pagina.size(), 2u);
    ASSERT_EQ(totais.size(), 1u);
    for (const auto& p : pagina) {
      EXPECT_EQ(p.find("NATURAL"), std::string::npos) << p;
      EXPECT_NE(p.find("IDX_VEN"), std::string::npos) << p;
      EXPECT_NE(p.find("IDX_NFCE_ORIGEM_ID"), std::string::npos) << p;
    }
    EXPECT_EQ(totais[0].find("NATURAL"), std::string::npos) << totais[0];
    EXPECT_NE(totais[0].find(c.mantidos ? "VENDA_TOTAL_DIA" : "IDX_VEN"), std::string::npos) << totais[0];
    // The page walks the company's sales of each state in the list's order: it reads about the rows
    // it shows, not the year sorted; the sales of no known state are not found by walking them all.
    if (c.busca[0] == 0 && c.vendedor[0] == 0)
      EXPECT_NE(pagina[0].find("ORDER IDX_VEN_EMP_"), std::string::npos) << pagina[0];
    EXPECT_EQ(pagina.back().find("ORDER IDX_VEN_EMP_"), std::string::npos) << pagina.back();
  }
}

// The list opens on the last month's first page and its four boxes: with none, a thousand or a
// hundred thousand sales (some of them, of any age, still to upload), the page reads about the rows it
// shows and the boxes the month's kept days, never the month's sales.
TEST_F(VendasTest, TheOpeningReadsAboutTheRowsShownAndTheMonthsDaysWhateverTheYears) {
  CriarIndices({"venda", "nfce"});
  // The program's read connection keeps its statements prepared: what is read is the rows alone.
  leitura->Disconnect();
  leitura->Params().statementCache = true;
  leitura->Connect();
  int feitos = 0;
  for (const int ate : {0, 1000, 100000}) {
    SCOPED_TRACE(ate);
    // The first thousand sales over the last hundred days, the rest over about three years up to
    // today; one in 487 still to upload, whatever its age; every 30th a bonus, every 20th cancelled;
    // half with their NFC-e.
    if (ate > feitos)
      Exec("execute block as declare i int = " + std::to_string(feitos + 1) + "; begin while (i <= " + std::to_string(ate) +
           ") do begin insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, "
           "sincronizacao, ven_valor_total) values (:i, :i, 1, iif(mod(:i, 30) = 0, 'bonificação', 'venda'), "
           "iif(mod(:i, 20) = 0, 'Cancelada', 'Finalizada'), dateadd(-iif(:i <= 1000, mod(:i, 100), mod(:i, 1000)) "
           "day to date '2026-03-20'), dateadd(mod(:i, 600) minute to time '08:00:00'), iif(mod(:i, 487) = 0, 1, 0), "
           "10 + mod(:i, 7)); "
           "if (mod(:i, 2) = 0) then insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_origem, nof_origem_id, "
           "nof_numero, nof_serie) values (:i, 1, 3, 1, :i, :i, '1'); i = i + 1; end end");
    feitos = ate;
    RecalcularEstatisticas({"venda", "nfce"});
    size_t mostrados = 0;
    TConsultaVendas c = Consulta();
    c.Quantidade = 30;
    EXPECT_LE(LidosPor(*ctx->Leitura, [&] { mostrados = BuscarVendas(*ctx, c).size(); }), 3.0 * 30);
    EXPECT_EQ(mostrados, ate ? 30u : 0u);
    const double dias = Num("select count(*) from venda_total_dia where vtd_data between '2026-02-20' and '2026-03-20'");
    EXPECT_LE(LidosPor(*ctx->Leitura, [&] { BuscarTotalizadoresVendas(*ctx, c); }), dias);
  }
}

// The boxes of a period and a kind come from the figures kept per day: after every kind of write to
// the sales (from this connection and another, a database that had sales before the figures were
// kept included) they equal the grouped sums over the sales themselves, for each kind and period.
TEST_F(VendasTest, TheKeptTotalsEqualTheSumsOverTheSalesAfterEveryWrite) {
  struct Periodo {
    QDate de, ate;
  };
  const Periodo periodos[] = {{QDate(2026, 2, 20), QDate(2026, 3, 20)}, {QDate(2026, 3, 10), QDate(2026, 3, 10)},
                              {QDate(2025, 1, 1), QDate(2026, 12, 31)}};
  const char* const tipos[] = {"'venda', 'bonificação'", "'venda'", "'bonificação'"};
  // Count and cents of Total, Prevista, Cancelada and Finalizada, as the boxes show and as summed.
  const auto mostrados = [&](const Periodo& p, int tipo) {
    TConsultaVendas c = Consulta();
    c.Filtro.De = p.de;
    c.Filtro.Ate = p.ate;
    c.Filtro.Tipo = tipo;
    c.Filtro.Status = 2;  // the status narrows the page, not the boxes
    std::vector<long long> r;
    for (const auto& t : BuscarTotalizadoresVendas(*ctx, c)) r.insert(r.end(), {t.Quantidade, core::ParaCentavos(t.Valor)});
    return r;
  };
  const auto somados = [&](const Periodo& p, int tipo) {
    std::vector<long long> r;
    for (const char* status : {"", " and ven_status = 'Prevista'", " and ven_status = 'Cancelada'", " and ven_status = 'Finalizada'"}) {
      db::Query q(*escrita);
      q.Open("select count(*), coalesce(sum(ven_valor_total), 0) from venda where ven_empresa_idpk = 1 and ven_tipo in (" +
             std::string(tipos[tipo]) + ") and ven_data between '" + p.de.toString(Qt::ISODate).toStdString() + "' and '" +
             p.ate.toString(Qt::ISODate).toStdString() + "'" + status);
      r.insert(r.end(), {q.Fields(0).AsInteger(), core::ParaCentavos(q.Fields(1).AsFloat())});
    }
    return r;
  };
  const auto conferir = [&] {
    for (const auto& p : periodos)
      for (int tipo = 0; tipo < 3; ++tipo) {
        SCOPED_TRACE(p.de.toString(Qt::ISODate).toStdString() + " " + tipos[tipo]);
        EXPECT_EQ(mostrados(p, tipo), somados(p, tipo));
      }
  };
  Venda(1, "1", "Finalizada", 100);
  Venda(2, "2", "Cancelada", 33.33, "", "bonificação");
  Venda(3, "3", "Prevista", 20, "", "venda", "null", 0, QDate(2026, 2, 25));
  Venda(4, "4", "Pendente", 7.5);
  Venda(5, "5", "Finalizada", 12, "", "pedido");
  Venda(6, "6", "Finalizada", 40, "", "orçamento", "null", 0, QDate(2026, 3, 19));
  Exec("insert into venda (ven_idpk, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_valor_total) values "
       "(7, 2, 'venda', 'Finalizada', '2026-03-10', 9)");  // another company's
  const char* mudancas[] = {
      "update venda set ven_status = 'Cancelada' where ven_idpk = 1",
      "update venda set ven_status = 'Finalizada' where ven_idpk in (3, 4)",
      "update venda set ven_valor_total = 101.01 where ven_idpk = 1",
      "update venda set ven_data = '2026-03-20' where ven_idpk = 3",
      "update venda set ven_data = '2025-06-01' where ven_idpk = 2",
      "update venda set ven_tipo = 'pedido' where ven_idpk = 4",
      "update venda set ven_tipo = 'bonificação' where ven_idpk = 5",
      "update venda set ven_tipo = 'venda', ven_status = 'Prevista', ven_data = '2026-03-10' where ven_idpk = 6",
      "update venda set ven_empresa_idpk = 1 where ven_idpk = 7",
      "update venda set ven_empresa_idpk = 2 where ven_idpk = 1",
      "update venda set ven_idpk = 70, sincronizacao = 0 where ven_idpk = 7",
      "delete from venda where ven_idpk = 3",
      "insert into venda (ven_idpk, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_valor_total) values "
      "(8, 1, 'bonificação', 'Finalizada', '2026-03-10', 0.01)",
  };
  conferir();
  for (const char* m : mudancas) {
    SCOPED_TRACE(m);
    Exec(m);
    conferir();
  }
  // The upload's marks, the customer and the error change no figure and write none.
  const double linhas = Num("select count(*) from venda_total_dia");
  Exec("update venda set sincronizacao = 1, erro_sincronizacao = 'falhou', ven_cliente_nome = 'Ana' where ven_idpk = 5");
  EXPECT_EQ(Num("select count(*) from venda_total_dia"), linhas);
  // A second connection writes rows of its own; a write rolled back leaves none.
  {
    ContextoFilho outra(path.c_str());
    outra.ctx->ExecInTransaction([&] { outra.ctx->Escrever("update venda set ven_status = 'Cancelada' where ven_idpk = 8"); });
    EXPECT_THROW(outra.ctx->ExecInTransaction([&] {
      outra.ctx->Escrever("update venda set ven_valor_total = 500 where ven_idpk = 5");
      throw std::runtime_error("falha");
    }),
                 std::runtime_error);
  }
  conferir();
  // A database whose sales came before the kept figures gets them computed once.
  Exec("alter trigger TRG_VEN_TOTAL_DIA inactive");
  Venda(9, "9", "Finalizada", 80, "", "venda", "null", 0, QDate(2026, 3, 1));
  Exec("update venda set ven_status = 'Prevista' where ven_idpk = 8");
  db::UpdateTriggers(*escrita);
  conferir();
  Venda(10, "10", "Cancelada", 1.5);
  conferir();
}

TEST_F(VendasTest, ViewFindsTheSalesOwnNfceAndShowsBothErrors) {
  Venda(1, "", "Finalizada", 12.5, "");
  Venda(2, "22", "Cancelada", 10, "Cliente", "venda", "null", 0, QDate(2026, 3, 10), "CHAVE2");
  Venda(3, "33", "Finalizada", 10, "", "bonificação");
  Venda(4, "44", "Finalizada", 10);
  Nfce(20, "", 5, 1, "7", "CHAVE2", "Rejeição: Já existe outra NFC-e com mesmo numero e serie");
  Nfce(21, "", 3, 1, "8", "");  // a key-less NFC-e of someone else: never matched by an empty key
  Exec("update venda set erro_sincronizacao = 'Venda recusada' where ven_idpk = 2");
  Exec("update nfce set nof_erro = 'Duplicidade' where nof_idpk = 20");
  const TVisualizacaoVenda semNumero = CarregarVisualizacaoVenda(*ctx, "1");
  EXPECT_EQ(semNumero.Titulo, "Venda - Sem número");
  Venda(5, "-7", "Finalizada", 10);
  EXPECT_EQ(CarregarVisualizacaoVenda(*ctx, "5").Titulo, "Venda - -7");  // a number not yet given by the server, as stored
  EXPECT_FALSE(semNumero.TemNfce);
  EXPECT_EQ(semNumero.Cliente, "Cliente não informado");
  EXPECT_FALSE(semNumero.ClienteCadastrado);
  EXPECT_EQ(semNumero.CorLinha, "#52C41A");
  EXPECT_TRUE(semNumero.ErroTexto.isEmpty());
  const TVisualizacaoVenda v = CarregarVisualizacaoVenda(*ctx, "2");
  EXPECT_EQ(v.Titulo, "Venda Cancelada #22");
  EXPECT_EQ(v.CorLinha, "#FF0000");
  ASSERT_TRUE(v.TemNfce);
  EXPECT_EQ(v.Nfce.Idpk, "20");
  EXPECT_EQ(v.Nfce.TagTexto, "REJEITADA");
  EXPECT_EQ(v.Nfce.BotaoRejeicao, "Mostrar rejeição");
  EXPECT_EQ(v.ErroTexto, "Venda: Venda recusada\r\nNFC-e: Rejeição: Já existe outra NFC-e com mesmo numero e serie");
  EXPECT_FALSE(v.MostrarAtualizarNfce);  // "NFC-e" with a hyphen does not match
  EXPECT_TRUE(v.MostrarLimparErro);  // not the duplicate: the error may be cleared
  EXPECT_EQ(CarregarVisualizacaoVenda(*ctx, "3").CorLinha, "#FA8C16");
  EXPECT_FALSE(CarregarVisualizacaoVenda(*ctx, "4").TemNfce);
  EXPECT_FALSE(CarregarVisualizacaoVenda(*ctx, "999").Existe);
  EXPECT_FALSE(CarregarVisualizacaoVenda(*ctx, "x' or 1=1").Existe);
  for (const char* e : {"ja existe outra NFCe com mesmo numero e serie", "Já existe outra NFCe com mesmo número e série"})
    EXPECT_TRUE(ErroNfceDuplicada(QString::fromUtf8(e))) << e;
  EXPECT_FALSE(ErroNfceDuplicada(QString::fromUtf8("Já existe outra NFC-e com mesmo número e série")));
  EXPECT_FALSE(ErroNfceDuplicada("Rejeição 539"));
  EXPECT_EQ(FormatarQuantidadeItem(2), "2");
  EXPECT_EQ(FormatarQuantidadeItem(1.5), "1,5");
}

TEST_F(VendasTest, ViewWritesClearTheErrorAndMarkSentOnlyWithAServerId) {
  Venda(5, "5", "Finalizada", 10, "", "venda", "null", 0);
  Venda(-6, "-6", "Finalizada", 10, "", "venda", "null", 1);
  Nfce(30, "5", 3, 1, "9", "", "falhou");
  Exec("update venda set erro_sincronizacao = 'x' where ven_idpk in (5, -6)");
  LimparErroVenda(*ctx, "5", "30");
  EXPECT_EQ(Num("select sincronizacao from venda where ven_idpk = 5"), 1);
  EXPECT_EQ(Num("select sincronizacao from nfce where nof_idpk = 30"), 1);
  EXPECT_EQ(Str("select coalesce(erro_sincronizacao, '') from nfce where nof_idpk = 30"), "");
  EXPECT_TRUE(MarcarVendaNfceConfirmada(*ctx, "5"));
  EXPECT_EQ(Num("select sincronizacao from venda where ven_idpk = 5"), 0);
  EXPECT_FALSE(MarcarVendaNfceConfirmada(*ctx, "-6"));
  EXPECT_EQ(Num("select sincronizacao from venda where ven_idpk = -6"), 1);
  EXPECT_EQ(Str("select coalesce(erro_sincronizacao, '') from venda where ven_idpk = -6"), "");
  // A failing NFC-e update leaves the sale as it was.
  Exec("update venda set erro_sincronizacao = 'y', sincronizacao = 0 where ven_idpk = 5");
  Falhar("update", "nfce", "NEW.nof_idpk = 30");
  const std::string antes = Dump("venda");
  EXPECT_ANY_THROW(LimparErroVenda(*ctx, "5", "30"));
  EXPECT_EQ(Dump("venda"), antes);
}

}  // namespace
}  // namespace kv::sale::test
