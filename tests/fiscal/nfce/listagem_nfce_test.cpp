// The NFC-e list and the NCM lookup on a real database: pages, searches, the partial right, the
// totals and those kept per issue day, and the saved filter's round trip.
#include <gtest/gtest.h>

#include <QSet>

#include "fiscal/nfce/busca_ncm.h"
#include "core/db/update_db.h"
#include "core/valor_monetario.h"
#include "fiscal/nfce/listagem_nfce.h"
#include "nfce_fixture.h"

namespace kv::nfce::test {
namespace {

class ListagemNfceTest : public NfceDbTest {
 public:
  TSessaoListagemNfce Sessao(bool parcial = false) { return {"1", "5", parcial}; }
  TFiltroNfce Marco() {
    TFiltroNfce f;
    f.PeriodoPadrao(QDate(2026, 3, 31));
    return f;
  }
  QStringList Numeros(const std::vector<TDadosNfce>& p) {
    QStringList r;
    for (const auto& d : p) r << d.NumeroNfce;
    return r;
  }
};

TEST_F(ListagemNfceTest, SixtyFiveNfceComeInPagesOfThirtyThirtyAndFiveNewestFirst) {
  for (int i = 1; i <= 65; ++i) Nfce(-i, 3, i, "2026-03-" + std::string(i % 28 + 1 < 10 ? "0" : "") + std::to_string(i % 28 + 1), i);
  Nfce(-100, 3, 999, "2026-01-10", 1);  // outside the month
  TListagemNfce l(*ctx, Sessao());
  std::vector<int> tamanhos;
  QStringList vistos;
  for (int pular = 0;; pular += kPaginaNfce) {
    const auto p = l.BuscarPaginaNfce(Marco(), pular, kPaginaNfce, "");
    tamanhos.push_back(p.size());
    vistos << Numeros(p);
    if (p.empty()) break;
  }
  EXPECT_EQ(tamanhos, (std::vector<int>{30, 30, 5, 0}));
  EXPECT_EQ(vistos.size(), 65);
  EXPECT_EQ(QSet<QString>(vistos.begin(), vistos.end()).size(), 65);  // no row twice
  EXPECT_EQ(vistos.first(), "55");  // the 28th of March, the latest time
}

// The list's order is the state descending, then newest first: a state above 1 before the ones
// waiting to send, a state below 0 or none at the end; page after page alike.
TEST_F(ListagemNfceTest, StatesComeInDescendingOrderAcrossPages) {
  const struct {
    int id;
    const char* data;
    const char* sinc;
  } linhas[] = {{-1, "2026-03-20", "0"},  {-2, "2026-03-10", "1"},  {-3, "2026-03-05", "2"},   {-4, "2026-03-25", "-1"},
                {-5, "2026-03-21", "0"},  {-6, "2026-03-01", "3"},  {-7, "2026-03-30", "null"}, {-8, "2026-03-06", "2"}};
  for (const auto& k : linhas) Nfce(k.id, 3, -k.id, k.data, 1, "", std::string("sincronizacao = ") + k.sinc);
  const QStringList ordem = {"6", "8", "3", "2", "5", "1", "4", "7"};
  TListagemNfce l(*ctx, Sessao());
  EXPECT_EQ(Numeros(l.BuscarPaginaNfce(Marco(), 0, kPaginaNfce, "")), ordem);
  for (const int tamanho : {1, 2, 3}) {
    SCOPED_TRACE(tamanho);
    QStringList vistos;
    for (int pular = 0; pular < 12; pular += tamanho) vistos << Numeros(l.BuscarPaginaNfce(Marco(), pular, tamanho, ""));
    EXPECT_EQ(vistos, ordem);
  }
}

// Years of NFC-e stay on the device: the month's first page walks the company's own index in the
// list's order and reads about the rows it shows (none, a thousand or a hundred thousand NFC-e, some of
// any age still waiting to send), the boxes read the month's kept days, and under any other filter the
// period's NFC-e alone.
TEST_F(ListagemNfceTest, TheFirstPageReadsAboutTheRowsShownAndTheBoxesOnlyThePeriod) {
  CriarIndices({"nfce"});
  // The program's read connection keeps its statements prepared: what is read is the rows alone.
  leitura->Disconnect();
  leitura->Params().statementCache = true;
  leitura->Connect();
  TListagemNfce l(*ctx, Sessao());
  size_t mostrados = 0;
  int feitos = 0;
  for (const int ate : {0, 1000, 100000}) {
    SCOPED_TRACE(ate);
    // A day of ~270 NFC-e over a year up to the 31st of March; one in 487 still waiting to send,
    // whatever its age.
    if (ate > feitos)
      Exec("execute block as declare i int = " + std::to_string(feitos + 1) + "; begin while (i <= " + std::to_string(ate) +
           ") do begin insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_numero, nof_serie, nof_data_emissao, "
           "nof_hora_emissao, nof_total_nota, sincronizacao) values (:i, 1, iif(mod(:i, 40) = 0, 5, 3), :i, 1, "
           "dateadd(-mod(:i * 7, 365) day to date '2026-03-31'), dateadd(mod(:i, 600) minute to time '08:00:00'), 10, "
           "iif(mod(:i, 487) = 0, 1, 0)); i = i + 1; end end");
    feitos = ate;
    RecalcularEstatisticas({"nfce"});
    EXPECT_LE(LidosPor(*ctx->Leitura, [&] { mostrados = l.BuscarPaginaNfce(Marco(), 0, kPaginaNfce, "").size(); }), 3.0 * 30);
    EXPECT_EQ(mostrados, ate ? 30u : 0u);
    const double dias = Num("select count(*) from nfce_total_dia where ntd_data between '2026-02-28' and '2026-03-31'");
    EXPECT_LE(LidosPor(*ctx->Leitura, [&] { l.ListarTotalizadores(Marco()); }), dias);
  }
  const double doMes = Num("select count(*) from nfce where nof_data_emissao between '2026-02-28' and '2026-03-31'");
  TFiltroNfce emitidas = Marco();
  emitidas.Sincronizacao = 1;
  EXPECT_LE(LidosPor(*ctx->Leitura, [&] { l.ListarTotalizadores(emitidas); }), doMes);
  struct Caso {
    const char* nome;
    int status, sinc;
    const char* busca;
    bool mantidos;  // the boxes from the kept days
  } casos[] = {{"default", 0, 0, "", true}, {"authorised", 3, 0, "", true}, {"waiting", 0, 2, "", false}, {"a name", 0, 0, "maria", true}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TFiltroNfce f = Marco();
    f.Status = c.status;
    f.Sincronizacao = c.sinc;
    std::vector<std::string> planos;
    l.Planos = &planos;
    l.BuscarPaginaNfce(f, 0, kPaginaNfce, QString::fromUtf8(c.busca));
    l.ListarTotalizadores(f);
    l.Planos = nullptr;
    ASSERT_GE(planos.size(), 2u);
    EXPECT_NE(planos[0].find("ORDER IDX_NOF_EMP_ORDEM"), std::string::npos) << planos[0];
    for (const auto& p : planos) EXPECT_EQ(p.find("NATURAL"), std::string::npos) << p;
    EXPECT_NE(planos.back().find(c.mantidos ? "NFCE_TOTAL_DIA" : "IDX_NOF_EMP_"), std::string::npos) << planos.back();
  }
  // Waiting to send first, then newest first; past the end nothing, and the NFC-e of no known state
  // are not found by walking the company's NFC-e.
  const auto p = l.BuscarPaginaNfce(Marco(), 0, kPaginaNfce, "");
  ASSERT_EQ(p.size(), 30u);
  EXPECT_TRUE(p[0].Pendente);
  EXPECT_EQ(p[0].Data.toString(QStringLiteral("dd/MM/yyyy")),
            Str("select max(nof_data_emissao) from nfce where sincronizacao = 1 and nof_data_emissao <= '2026-03-31'"));
  for (size_t i = 1; i < p.size(); ++i)
    if (p[i].Pendente == p[i - 1].Pendente) EXPECT_LE(p[i].Data, p[i - 1].Data);
    else EXPECT_TRUE(p[i - 1].Pendente);
  std::vector<std::string> planos;
  l.Planos = &planos;
  EXPECT_TRUE(l.BuscarPaginaNfce(Marco(), 100000, kPaginaNfce, "").empty());
  l.Planos = nullptr;
  ASSERT_EQ(planos.size(), 2u);
  EXPECT_EQ(planos[1].find("ORDER"), std::string::npos) << planos[1];
}

TEST_F(ListagemNfceTest, SearchByWholeNumberOrByRecipientNameIgnoringCaseAndAccents) {
  Nfce(-1, 3, 15, "2026-03-10", 10, "José da Conceição");
  Nfce(-2, 3, 16, "2026-03-10", 20, "", "nof_dest_nome_fantasia = 'Padaria Joséfina'");
  Nfce(-3, 3, 17, "2026-03-10", 30, "", "nof_dest_cnpj_cpf = '52998224725'");
  Nfce(-4, 3, 18, "2026-03-10", 40, "100% Natural_Ltda");
  TListagemNfce l(*ctx, Sessao());
  struct Caso {
    const char* busca;
    QStringList numeros;
  } casos[] = {
      {"15", {"15"}},
      {" 16 ", {"16"}},
      {"0", {"18"}},  // 0 searches the names
      {"JOSE", {"16", "15"}},
      {"conceicao", {"15"}},
      {"100%", {"18"}},
      {"natural_ltda", {"18"}},
      {"jos_", {"16", "15"}},  // "%" and "_" are the pattern's wildcards
      {" jose", {"16"}},       // the names are looked for with the blanks as typed
      {"' or 1=1 --", {}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(Numeros(l.BuscarPaginaNfce(Marco(), 0, 30, QString::fromUtf8(c.busca))), c.numeros) << c.busca;
  const auto p = l.BuscarPaginaNfce(Marco(), 0, 30, "17");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].Destinatario, "529.982.247-25");
  EXPECT_EQ(l.BuscarPaginaNfce(Marco(), 0, 30, "18")[0].Destinatario, "100% Natural_Ltda");
}

// A text pasted far past the recipient's names or a number past the number column: the list answers
// without an error; a trade name as wide as its column is found, by itself or with more text after it.
TEST_F(ListagemNfceTest, AnOverlongSearchOrNumberAnswersWithoutAnError) {
  const std::string fantasia = "Padaria " + std::string(242, 'f');
  Nfce(-1, 3, 15, "2026-03-10", 10, "José da Conceição", "nof_dest_nome_fantasia = '" + fantasia + "'");
  Nfce(-2, 3, 16, "2026-03-10", 10, "Outro");
  TListagemNfce l(*ctx, Sessao());
  const QString z(1500, QLatin1Char('z'));
  struct {
    QString busca;
    QStringList numeros;
  } casos[] = {
      {z, {}},
      {QString(1500, QLatin1Char('7')), {}},
      {QString(1500, QLatin1Char('%')), {"16", "15"}},  // wildcards only: every named recipient
      {"99999999999", {}},  // past the number column: looked for in the names
      {QString::fromStdString(fantasia), {"15"}},
      {QString::fromStdString(fantasia) + z, {"15"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.busca.left(12).toStdString() + " (" + std::to_string(c.busca.size()) + ")");
    std::vector<TDadosNfce> p;
    EXPECT_NO_THROW(p = l.BuscarPaginaNfce(Marco(), 0, 30, c.busca));
    EXPECT_EQ(Numeros(p), c.numeros);
  }
  EXPECT_EQ(Count("erro"), 0);
}

TEST_F(ListagemNfceTest, CardTextsOfNumberSeriesAndRecipient) {
  struct Caso {
    QString numero, serie, textoNumero, textoSerie;
  } casos[] = {{"123", "1", "0000123", "001"}, {"12345678", "12", "1234567", "012"}, {"1", "999", "0000001", "999"}};
  for (const auto& c : casos) {
    TDadosNfce d;
    d.NumeroNfce = c.numero;
    d.SerieNfce = c.serie;
    EXPECT_EQ(d.TextoNumero(), c.textoNumero);
    EXPECT_EQ(d.TextoSerie(), c.textoSerie);
  }
  Nfce(-1, 9, 1, "2026-03-10", 10);
  const auto p = TListagemNfce(*ctx, Sessao()).BuscarPaginaNfce(Marco(), 0, 30, "");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(p[0].SemDestinatario());
  EXPECT_EQ(p[0].Destinatario, "Consumidor não informado");
  EXPECT_EQ(TagStatusNfce(p[0].Status), "FINALIZADA");
  EXPECT_EQ(TagStatusNfce(5), "REJEITADA");
}

TEST_F(ListagemNfceTest, PartialRightSeesOwnAndUserlessNfceInPageAndTotalsAlike) {
  Nfce(-1, 3, 1, "2026-03-10", 10, "", "nof_usuario_idpk = 5");
  Nfce(-2, 3, 2, "2026-03-10", 20, "", "nof_usuario_idpk = 6");
  Nfce(-3, 5, 3, "2026-03-10", 30);
  Nfce(-4, 3, 4, "2026-03-10", 40, "", "nof_empresa_idpk = 2");  // another company
  TListagemNfce parcial(*ctx, Sessao(true)), livre(*ctx, Sessao(false));
  EXPECT_EQ(Numeros(parcial.BuscarPaginaNfce(Marco(), 0, 30, "")), (QStringList{"3", "1"}));
  EXPECT_EQ(Numeros(livre.BuscarPaginaNfce(Marco(), 0, 30, "")), (QStringList{"3", "2", "1"}));
  const auto t = parcial.ListarTotalizadores(Marco());
  EXPECT_EQ(t[0].Quantidade, 2);
  EXPECT_DOUBLE_EQ(t[0].Valor, 40);
  EXPECT_EQ(t[3].Quantidade, 1);
  EXPECT_EQ(t[5].Quantidade, 1);
}

TEST_F(ListagemNfceTest, TotalsFollowDatesSellerAndSynchronisationButEachBoxKeepsItsOwnStatus) {
  Nfce(-1, 3, 1, "2026-03-10", 10.10, "", "nof_vendedor_idpk = 8");
  Nfce(-2, 3, 2, "2026-03-11", 20.20, "", "nof_vendedor_idpk = 9");
  Nfce(-3, 5, 3, "2026-03-12", 30.30, "", "nof_vendedor_idpk = 8, sincronizacao = 1");
  Nfce(-4, 4, 4, "2026-03-12", 40.40, "", "nof_vendedor_idpk = 8, erro_sincronizacao = 'falhou'");
  TListagemNfce l(*ctx, Sessao());
  TFiltroNfce f = Marco();
  f.Status = 5;  // the list shows status 5 only, the boxes all statuses
  EXPECT_EQ(Numeros(l.BuscarPaginaNfce(f, 0, 30, "")), QStringList{"3"});
  auto t = l.ListarTotalizadores(f);
  EXPECT_EQ(t[0].Quantidade, 4);
  EXPECT_NEAR(t[0].Valor, 101.0, 1e-9);
  EXPECT_EQ(t[3].Quantidade, 2);
  EXPECT_NEAR(t[3].Valor, 30.30, 1e-9);
  EXPECT_EQ(t[1].Quantidade, 0);
  f.VendedorIdpk = "8";
  t = l.ListarTotalizadores(f);
  EXPECT_EQ(t[0].Quantidade, 3);
  f.Sincronizacao = 2;  // "Pendente"
  EXPECT_EQ(l.ListarTotalizadores(f)[0].Quantidade, 1);
  f.Sincronizacao = 3;  // "Com Erro"
  EXPECT_EQ(l.ListarTotalizadores(f)[4].Quantidade, 1);
  f = Marco();
  f.De = f.Ate = QDate(2026, 3, 12);
  EXPECT_EQ(l.ListarTotalizadores(f)[0].Quantidade, 2);
}

// The boxes of a period come from the figures kept per issue day: after every kind of write to the
// NFC-e (issued, authorised, rejected, cancelled, moved, deleted; from this connection and another; a
// database that had NFC-e before the figures were kept included) they equal the grouped sums over the
// NFC-e themselves.
TEST_F(ListagemNfceTest, TheKeptTotalsEqualTheSumsOverTheNfceAfterEveryWrite) {
  TListagemNfce l(*ctx, Sessao());
  const std::pair<const char*, const char*> periodos[] = {
      {"2026-02-28", "2026-03-31"}, {"2026-03-12", "2026-03-12"}, {"2025-01-01", "2026-12-31"}};
  const auto conferir = [&] {
    for (const auto& [de, ate] : periodos) {
      SCOPED_TRACE(de);
      TFiltroNfce f;
      f.De = QDate::fromString(de, Qt::ISODate);
      f.Ate = QDate::fromString(ate, Qt::ISODate);
      std::vector<long long> mostrados, somados;
      for (const auto& t : l.ListarTotalizadores(f)) mostrados.insert(mostrados.end(), {t.Quantidade, core::ParaCentavos(t.Valor)});
      for (int status = 0; status <= 6; ++status) {
        db::Query q(*escrita);
        q.Open("select count(*), coalesce(sum(nof_total_nota), 0) from nfce where nof_empresa_idpk = 1 and "
               "nof_data_emissao between '" + std::string(de) + "' and '" + ate + "'" +
               (status ? " and nof_status = " + std::to_string(status) : std::string()));
        somados.insert(somados.end(), {q.Fields(0).AsInteger(), core::ParaCentavos(q.Fields(1).AsFloat())});
      }
      EXPECT_EQ(mostrados, somados);
    }
  };
  Nfce(-1, 1, 1, "2026-03-10", 10.10);
  Nfce(-2, 3, 2, "2026-03-11", 20.20);
  Nfce(-3, 5, 3, "2026-03-12", 30.30);
  Nfce(-4, 2, 4, "2026-03-12", 40.40);
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_data_emissao, nof_total_nota) values "
       "(-5, 1, 1, null, 5)");  // not issued yet: in no period
  Exec("insert into empresa (emp_idpk, emp_sistema_idpk) values (2, 1)");
  Exec("insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_data_emissao, nof_total_nota) values "
       "(-6, 2, 3, '2026-03-10', 6)");  // another company's
  const char* mudancas[] = {
      "update nfce set nof_status = 3 where nof_idpk = -1",                         // authorised
      "update nfce set nof_status = 4 where nof_idpk = -2",                         // cancelled
      "update nfce set nof_status = 3, nof_total_nota = 31 where nof_idpk = -3",    // issued again
      "update nfce set nof_status = 6 where nof_idpk = -4",                         // reversed
      "update nfce set nof_data_emissao = '2026-03-12', nof_status = 3 where nof_idpk = -5",
      "update nfce set nof_data_emissao = '2025-06-01' where nof_idpk = -1",
      "update nfce set nof_data_emissao = null where nof_idpk = -2",
      "update nfce set nof_total_nota = null where nof_idpk = -3",
      "update nfce set nof_empresa_idpk = 1 where nof_idpk = -6",
      "update nfce set nof_empresa_idpk = 2 where nof_idpk = -4",
      "update nfce set nof_idpk = 600, sincronizacao = 0 where nof_idpk = -6",
      "delete from nfce where nof_idpk = -5",
      "insert into nfce (nof_idpk, nof_empresa_idpk, nof_status, nof_data_emissao, nof_total_nota) values "
      "(-7, 1, 2, '2026-03-31', 0.01)",
  };
  conferir();
  for (const char* m : mudancas) {
    SCOPED_TRACE(m);
    Exec(m);
    conferir();
  }
  // The upload's marks, the XML and the recipient change no figure and write none.
  const double linhas = Num("select count(*) from nfce_total_dia");
  Exec("update nfce set sincronizacao = 1, erro_sincronizacao = 'falhou', nof_dest_razao_social = 'Ana' where nof_idpk = -3");
  EXPECT_EQ(Num("select count(*) from nfce_total_dia"), linhas);
  {
    sale::test::ContextoFilho outra(path.c_str());
    outra.ctx->ExecInTransaction([&] { outra.ctx->Escrever("update nfce set nof_status = 5 where nof_idpk = -7"); });
  }
  conferir();
  // A database whose NFC-e came before the kept figures gets them computed once.
  Exec("alter trigger TRG_NOF_TOTAL_DIA inactive");
  Nfce(-8, 3, 8, "2026-03-01", 80);
  Exec("update nfce set nof_status = 4 where nof_idpk = -7");
  db::UpdateTriggers(*escrita);
  conferir();
  Nfce(-9, 5, 9, "2026-03-01", 1.5);
  conferir();
}

TEST_F(ListagemNfceTest, SavedFilterKeepsChoicesAndAFileHoldingSqlChangesNothing) {
  const std::vector<TVendedorFiltro> vendedores = {{"8", "Ana Vendedora"}, {"9", "Bruno"}};
  TFiltroNfce f = Marco();
  f.Status = 5;
  f.Sincronizacao = 2;
  f.VendedorIdpk = "8";
  f.VendedorNome = "Ana Vendedora";
  const core::Json j = f.ParaJson();
  EXPECT_EQ(j["where"], "(sincronizacao = 1) and (nof_vendedor_idpk = 8) and (nof_status = 5)");
  EXPECT_EQ(j["order_by"], "");
  EXPECT_EQ(j["cbbStatus"], 5);
  EXPECT_EQ(j["cbbVendedor"]["usu_idpk"], 8);
  TFiltroNfce lido = Marco();
  lido.LerJson(core::Json::parse(j.dump()), vendedores);
  EXPECT_EQ(lido.Status, 5);
  EXPECT_EQ(lido.Sincronizacao, 2);
  EXPECT_EQ(lido.VendedorIdpk, "8");
  EXPECT_EQ(lido.VendedorNome, "Ana Vendedora");
  EXPECT_EQ(lido.De, Marco().De);  // the dates are not saved

  TFiltroNfce todos = Marco();
  EXPECT_TRUE(todos.ParaJson()["cbbVendedor"].is_null());
  EXPECT_EQ(todos.ParaJson()["where"], "");

  Nfce(-1, 3, 1, "2026-03-10", 10);
  Nfce(-2, 5, 2, "2026-03-10", 20, "", "nof_vendedor_idpk = 8");
  struct Caso {
    const char* arquivo;
    int status, sincronizacao;
    const char* vendedor;
  } casos[] = {
      {R"({"where": "1=1) or (1=1", "order_by": "nof_idpk; delete from nfce", "cbbStatus": 0})", 0, 0, ""},
      {R"({"cbbStatus": "3) or (1=1", "cbbSincronizacao": 9, "cbbVendedor": {"usu_idpk": "8) or (1=1"}})", 0, 0, ""},
      {R"({"cbbStatus": -1, "cbbVendedor": {"usu_idpk": 77}})", 0, 0, ""},  // a seller that no longer exists
      {R"({"cbbStatus": 5, "cbbSincronizacao": 0, "cbbVendedor": {"usu_idpk": "8"}})", 5, 0, "8"},
      {R"([1, 2, 3])", 0, 0, ""},
  };
  TListagemNfce l(*ctx, Sessao());
  for (const auto& c : casos) {
    TFiltroNfce g = Marco();
    g.LerJson(core::Json::parse(c.arquivo), vendedores);
    EXPECT_EQ(g.Status, c.status) << c.arquivo;
    EXPECT_EQ(g.Sincronizacao, c.sincronizacao) << c.arquivo;
    EXPECT_EQ(g.VendedorIdpk, QString::fromUtf8(c.vendedor)) << c.arquivo;
    EXPECT_EQ(l.BuscarPaginaNfce(g, 0, 30, "").size(), c.status == 5 ? 1u : 2u) << c.arquivo;
  }
  EXPECT_EQ(Count("nfce"), 2);
}

class BuscaNcmTest : public NfceDbTest {
 public:
  QStringList Codigos(int pular, const QString& texto) {
    QStringList r;
    for (const auto& n : BuscarPaginaNcm(*ctx, pular, kPaginaNcm, texto)) r << n.Ncm;
    return r;
  }
};

TEST_F(BuscaNcmTest, PagesOfTenByCodeOrByDescriptionWithoutCaseOrAccents) {
  for (int i = 0; i < 25; ++i) Ncm(QString::number(10000000 + i * 7).toStdString(), "Produto " + std::to_string(i));
  Ncm("09012100", "Café torrado, não descafeinado");
  Ncm("09011110", "CAFÉ não torrado");
  Ncm("21011100", "Extratos de cafe");
  Ncm("0101", "Código curto de teste");
  Ncm("38249999", "Mistura 100% natural");
  EXPECT_EQ(Codigos(0, "").size(), 10u);
  EXPECT_EQ(Codigos(0, "").first(), "0101");  // ascending code order
  EXPECT_EQ(Codigos(0, "Produto").size(), 10u);
  EXPECT_EQ(Codigos(10, "Produto").size(), 10u);
  EXPECT_EQ(Codigos(20, "Produto").size(), 5u);
  EXPECT_EQ(Codigos(30, "Produto").size(), 0u);
  struct Caso {
    const char* texto;
    QStringList codigos;
  } casos[] = {
      {"cafe", {"09011110", "09012100", "21011100"}},
      {"CAFÉ TORRADO", {"09012100"}},
      {"0901", {}},  // digits match a whole code only
      {"0101", {"0101"}},
      {"  09012100  ", {"09012100"}},
      {"100%", {"38249999"}},
      {"caf_ torrado", {"09012100"}},  // "%" and "_" are the pattern's wildcards
      {"' or ''='", {}},
  };
  for (const auto& c : casos) EXPECT_EQ(Codigos(0, QString::fromUtf8(c.texto)), c.codigos) << c.texto;
  EXPECT_EQ(Codigos(0, "%"), Codigos(0, ""));
}

// A pasted text far past the code or the description answers without an error; a description as wide
// as its column is found, by itself or with more text after it.
TEST_F(BuscaNcmTest, AnOverlongTextAnswersWithoutAnError) {
  const std::string descricao = "Mistura " + std::string(292, 'm');
  Ncm("38249999", descricao);
  Ncm(std::string(100, '1'), "Código do tamanho da coluna");
  const QString z(1500, QLatin1Char('z'));
  struct {
    QString texto;
    QStringList codigos;
  } casos[] = {
      {z, {}},
      {QString(1500, QLatin1Char('1')), {}},  // more digits than a code: not the 100-digit one
      {QString(100, QLatin1Char('1')), {QString(100, QLatin1Char('1'))}},
      {QString::fromStdString(descricao), {"38249999"}},
      {QString::fromStdString(descricao) + z, {"38249999"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto.left(12).toStdString() + " (" + std::to_string(c.texto.size()) + ")");
    QStringList r;
    EXPECT_NO_THROW(r = Codigos(0, c.texto));
    EXPECT_EQ(r, c.codigos);
  }
}

}  // namespace
}  // namespace kv::nfce::test
