// The TEF response model, the acquirer table and the PayGo Web mapping, as tables of cases.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/formato_br.h"
#include "payment/krv_tef_comum.h"
#include "payment/krv_tef_paygo_comum.h"
#include "payment/krv_tef_paygo_redes.h"
#include "payment/tef_cobranca.h"
#include "support/test_env.h"

using namespace kv::payment;

namespace {

// Midnight of the given day in the day count the model's dates use: a whole unit is one day, so a
// test reaches a time of day by adding its seconds divided by 86400.0.
double Data(int a, int m, int d) { return kv::core::DateTimeToDouble(QDateTime(QDate(a, m, d), QTime(0, 0))); }

// Reads the bytes untouched: binary mode keeps the "\r\n" that the expected contents spell out. A
// file that cannot be opened gives an empty string rather than an error, so a missing file shows
// up as a failed comparison.
std::string LerArquivo(const std::string& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the mapping alone on raw "code=value" lines, with no library and no file. It leaves the
// lines in Conteudo and the typed fields filled, so a test may read a field at once, or write one
// more line into Conteudo and call ConteudoToProperty to have the fields worked out again.
std::unique_ptr<TKrvTEFRespPayGoWeb> Mapear(const std::vector<std::string>& linhas) {
  TKrvTEFParametros p;
  p.Linhas = linhas;
  auto r = std::make_unique<TKrvTEFRespPayGoWeb>();
  CopiarDadosDaTransacao(p, *r);
  return r;
}

}  // namespace

TEST(TefResposta, LeiturasDoValorInformado) {
  // Each amount here equals its digits read as cents, whatever separators stand between them:
  // "1.234,56" gives 123456 cents, 1234.56, while "1234.5" gives 12345 cents, 123.45. The
  // whole-number reading is stricter: outer blanks are accepted, but a separator or a letter makes
  // it 0.
  struct Caso {
    std::string texto;
    double valor;
    int inteiro;
  } casos[] = {{"1000", 10.00, 1000}, {"1.234,56", 1234.56, 0}, {"1234.5", 123.45, 0}, {" 42 ", 0.42, 42},
               {"abc", 0, 0},         {"", 0, 0}};
  for (const auto& c : casos) {
    TKrvInformacao i;
    i.SetAsString(c.texto);
    EXPECT_NEAR(i.AsFloat(), c.valor, 1e-9) << c.texto;
    EXPECT_EQ(i.AsInteger(), c.inteiro) << c.texto;
  }
  TKrvInformacao d;
  // A two-digit year takes the century of the machine's clock, so the expected date is worked out
  // from today: the current year / 100 * 100 + 24, which is 2024 for a clock in the 2000s.
  d.SetAsString("311224");
  EXPECT_EQ(d.AsDate(), Data(QDate::currentDate().year() / 100 * 100 + 24, 12, 31));
  // A day the calendar does not have reads as 0, the same value as no date; it does not roll over
  // into March.
  d.SetAsString("31/02/2024");
  EXPECT_EQ(d.AsDate(), 0);
  // Year, month, day, hour, minute and second run together. 03:04:05 is 11045 seconds, about
  // 0.127836 of a day, and the tolerance of 1e-6 day is under a tenth of a second.
  d.SetAsString("20250102030405");
  EXPECT_NEAR(d.AsTimeStampSQL(), Data(2025, 1, 2) + (3 * 3600 + 4 * 60 + 5) / 86400.0, 1e-6);
  // The doubled backslashes put the four characters \x0D in the text, not the byte. AsBinary turns
  // such a group into its character, \xE7 into ç for instance, and leaves a group whose two places
  // are not hexadecimal, \xZZ, as it was written.
  d.SetAsString("linha1\\x0D\\x0Aacentua\\xE7\\xE3o \\xZZ");
  EXPECT_EQ(d.AsBinary(), "linha1\r\nacentuação \\xZZ");
  // The other direction: control characters and bytes beyond ASCII become \x and two upper-case
  // digits, while plain letters pass through.
  EXPECT_EQ(EscaparBinario("a\r\n\xE7"), "a\\x0D\\x0A\\xE7");
}

TEST(TefResposta, ChavesLinhasEConteudoOrdenado) {
  // The identification is padded to three digits and the sequence too, but a longer identification
  // is kept whole: 37 becomes "037" and 48910 stays "48910". The loop then parses each key back,
  // so building and reading a key must agree.
  struct Caso {
    int id, seq;
    std::string chave;
  } casos[] = {{37, 0, "037-000"}, {899, 100, "899-100"}, {7992, 0, "7992-000"}, {48910, 0, "48910-000"}};
  for (const auto& c : casos) {
    EXPECT_EQ(ChaveTEF(c.id, c.seq), c.chave);
    TKrvTEFLinha l;
    l.SetLinha(c.chave + " = x");
    EXPECT_EQ(l.Identificacao, c.id) << c.chave;
    EXPECT_EQ(l.Sequencia, c.seq) << c.chave;
    EXPECT_EQ(l.Chave(), c.chave);
  }
  // A line without " = " has no key; an empty line built from its numbers has theirs.
  TKrvTEFLinha sem;
  sem.SetLinha("texto solto");
  EXPECT_EQ(sem.Chave(), "");
  TKrvTEFLinha vazia;
  vazia.Identificacao = 899;
  vazia.Sequencia = 1;
  EXPECT_EQ(vazia.Chave(), "899-001");
  TKrvTEFArquivo a;
  // The value holds the separator " = " itself. It must come back whole, so a line may be split at
  // its first separator and at no later one.
  a.GravaInformacao(69, 0, "nsu = com sinal");
  a.GravaInformacao(37, 0, "1000");
  a.GravaInformacao(0, 0, "0");
  // The lines were written as 69, 37 and 0; Conteudo gives them in key order, which is why the
  // last one written is at the front.
  EXPECT_EQ(a.Conteudo().front(), "000-000 = 0");
  EXPECT_EQ(a.LeInformacao(69, 0).AsString(), "nsu = com sinal");
  // An absent field reads as a single blank.
  EXPECT_EQ(a.LeInformacao(70, 0).AsString(), " ");
  // The blank that stands for an absent field counts as 0 when read as a number, so a caller who
  // must tell "absent" from "zero" has to look for the line with AchaLinha.
  EXPECT_EQ(a.LeInformacao(70, 0).AsInteger(), 0);
  // Writing an empty value removes the line instead of storing an empty one, and AchaLinha then
  // answers -1. A later write of the same key creates it again.
  a.GravaInformacao(37, 0, "");
  EXPECT_EQ(a.AchaLinha(37, 0), -1);
  a.GravaInformacao(37, 0, "5");
  EXPECT_EQ(a.LeInformacao(37, 0).AsString(), "5");
}

TEST(TefResposta, ArquivoGravadoLidoEVazioNaoApaga) {
  const std::string dir = kv::test::NewTempDir("resp");
  const std::string f = dir + "/Krv_000.tef";
  TKrvTEFRespPayGoWeb r;
  r.Conteudo.GravaInformacao(899, 100, "CRT");
  // The dash and the accents test the encoding on disk: the file takes one byte per character,
  // 0x96 for the dash, 0xE7 for ç and 0xE3 for ã, and LeArquivo must turn them back into the same
  // text.
  r.Conteudo.GravaInformacao(66, 0, "APROVADA – ação");
  r.SetCNFEnviado(false);
  r.Conteudo.GravarArquivo(f);
  // The whole file is compared, so key order, the " = " separator and the "\r\n" after the last
  // line are all part of the format. SetCNFEnviado(false) is stored as a line of its own, 899-001
  // = N, not left out.
  EXPECT_EQ(LerArquivo(f), "066-000 = APROVADA \x96 a\xE7\xE3o\r\n899-001 = N\r\n899-100 = CRT\r\n");
  TKrvTEFRespPayGoWeb lida;
  lida.LeArquivo(f);
  EXPECT_EQ(lida.Header(), "CRT");
  EXPECT_FALSE(lida.CNFEnviado());
  EXPECT_EQ(lida.TextoEspecialOperador, "APROVADA – ação");
  TKrvTEFResp vazia;
  // Saving a response with no lines leaves the file already on disk as it was, so the earlier
  // 899-100 line is still found there.
  vazia.Conteudo.GravarArquivo(f);
  EXPECT_NE(LerArquivo(f).find("899-100"), std::string::npos);
  EXPECT_THROW(lida.LeArquivo(dir + "/nao-existe.tef"), EKrvTEFArquivo);
  EXPECT_EQ(vazia.TipoPessoa, ' ');
}

TEST(TefResposta, PanBinEInternas) {
  TKrvTEFResp r;
  // From a full number the BIN is the first six digits and the fiscal group gets the last four.
  // The masked number below has fewer visible digits at each end, and no mask character may slip
  // in: "4111" and "22".
  r.SetPAN("4111111111111111");
  EXPECT_EQ(r.BIN(), "411111");
  EXPECT_EQ(r.NFCeSAT.UltimosQuatroDigitos, "1111");
  TKrvTEFResp m;
  m.SetPAN("4111**********22");
  EXPECT_EQ(m.BIN(), "4111");
  EXPECT_EQ(m.NFCeSAT.UltimosQuatroDigitos, "22");
  auto p = Mapear({"37=1000"});
  // 899-103 is added to the amount of field 37: 1000 cents and 500 cents make 15.00. The line goes
  // in after the first mapping, so the total changes once ConteudoToProperty runs again.
  p->Conteudo.GravaInformacao(899, 103, "500");
  p->ConteudoToProperty();
  EXPECT_NEAR(p->ValorTotal, 15.00, 1e-9);
}

TEST(TefRedes, BuscaPorNomeETabelaSubstituida) {
  TKrvTEFPayGoTabelaRedes t(kv::test::NewTempDir("redes") + "/RedesPayGo.txt");
  // The search ignores case and outer blanks, as "cielo " shows. The CNPJ is compared exactly as
  // the table holds it, which is why the one for IZPAY keeps its trailing blank.
  struct Caso {
    std::string nome;
    int codigo;
    std::string cnpj;
    int fiscal;
  } casos[] = {{"cielo ", 44, "01.027.058/0001-91", 12},
               {"GETNET", 17, "10.440.482/0001-54", 999},
               {"SIPAG", 113, "02.038.232/0001-64", 999},
               {"IZPAY", 90, "24.734.420/0001-60 ", 999}};
  for (const auto& c : casos) {
    const auto* r = t.FindPGWeb(c.nome);
    ASSERT_NE(r, nullptr) << c.nome;
    EXPECT_EQ(r->Codigo, c.codigo);
    EXPECT_EQ(r->CNPJ, c.cnpj);
    EXPECT_EQ(r->CodSATCFe, c.fiscal);
  }
  // An empty name matches the first network without a PayGo Web name.
  ASSERT_NE(t.FindPGWeb(" "), nullptr);
  // A blank name is trimmed to an empty one before the search, so it finds the same entry as ""
  // and not null. A caller that must treat a blank name as unknown has to test it beforehand.
  EXPECT_EQ(t.FindPGWeb(" ")->Codigo, 0);
  EXPECT_TRUE(t.FindPGWeb("")->NomePGWeb.empty());
  EXPECT_EQ(t.FindPGWeb("VISANET"), nullptr);
  ASSERT_NE(t.Find(113), nullptr);
  EXPECT_EQ(t.Redes().size(), 97u);
  {
    // The stream lives in this block so that it is closed, and its text on disk, before Load reads
    // the file.
    std::ofstream o(t.FileName());
    o << "#cabecalho\r\n500|X|MINHAREDE|7|11.111.111/0001-11\r\nruim|Y|Z|1|\r\n1|A\r\n";
  }
  t.Load();
  // Of the four lines one becomes an entry: the "#" line is a heading, "ruim" is no number for a
  // code, and "1|A" lacks fields. The file replaces the table rather than adding to it, so CIELO
  // is gone afterwards.
  ASSERT_EQ(t.Redes().size(), 1u);
  EXPECT_EQ(t.FindPGWeb("minharede")->CodSATCFe, 7);
  EXPECT_EQ(t.FindPGWeb("CIELO"), nullptr);
  EXPECT_THROW(t.SetFileName("/nao/existe.txt"), EKrvTEFErro);
  EXPECT_EQ(t.ResourceName(), "RedesPayGo");

  // Without the file the named compiled-in table is read; a name with no table raises, and the list
  // stays as Load emptied it.
  TKrvTEFPayGoTabelaRedes outra(kv::test::NewTempDir("redes2") + "/RedesPayGo.txt", "OutrasRedes");
  EXPECT_EQ(outra.ResourceName(), "OutrasRedes");
  EXPECT_THROW(outra.Load(), EKrvTEFErro);
  EXPECT_EQ(outra.Count(), 0u);
  TKrvTEFPayGoRede nova;
  EXPECT_EQ(nova.CodSATCFe, 0);
  nova.Codigo = 900;
  nova.NomePGWeb = "NOVA";
  outra.Add(nova);
  ASSERT_EQ(outra.Count(), 1u);
  // Indexing gives the stored entry itself, not a copy: the change made here is seen through
  // Redes(), and Clear below empties the entry where it stands, which can still be indexed.
  outra[0].CodSATCFe = 5;
  EXPECT_EQ(outra.Redes()[0].CodSATCFe, 5);
  outra[0].Clear();
  EXPECT_EQ(outra[0].Codigo, 0);
  EXPECT_EQ(outra[0].CodSATCFe, 0);
  EXPECT_EQ(outra[0].NomePGWeb, "");
}

TEST(TefMapeamento, ParcelasSomamOTotal) {
  // When no instalment amounts are given, the last one takes the rounding: 100.00 in 3 is 33.33,
  // 33.33 and 33.34. When 79 and 80 give them, the last is still what remains of the total: 110.00
  // less 60.00 is 50.00, although 80 says 40.00. Zero instalments give an empty list.
  struct Caso {
    std::vector<std::string> linhas;
    std::vector<double> valores;
  } casos[] = {
      {{"37=10000", "60=3", "49=20250110120000"}, {33.33, 33.33, 33.34}},
      {{"37=10000", "60=2", "79=6000", "80=4000"}, {60.00, 40.00}},
      {{"37=11000", "60=2", "79=6000", "80=4000"}, {60.00, 50.00}},
      {{"37=10000", "60=0"}, {}},
  };
  for (const auto& c : casos) {
    auto r = Mapear(c.linhas);
    // Stops the test on a wrong count, because the loop below indexes Parcelas by the expected
    // positions.
    ASSERT_EQ(r->Parcelas.size(), c.valores.size());
    for (std::size_t i = 0; i < c.valores.size(); ++i) EXPECT_NEAR(r->Parcelas[i].Valor, c.valores[i], 1e-9);
  }
  // Due dates go in steps of 30 days from the date in field 49, not by calendar month: 10 January
  // 2025 plus 30 days is 9 February, and plus 90 days is 10 April.
  auto r = Mapear({"37=10000", "60=3", "49=20250110120000", "69=NSU1"});
  EXPECT_EQ(r->Parcelas[0].Vencimento, Data(2025, 2, 9));
  EXPECT_EQ(r->Parcelas[2].Vencimento, Data(2025, 4, 10));
  EXPECT_EQ(r->Parcelas[1].NSUParcela, "NSU1");
}

TEST(TefMapeamento, CamposDaResposta) {
  // Brand: 196 wins; without it, the network's name when the table knows it, else 75.
  EXPECT_EQ(Mapear({"53=CIELO", "75=VISA", "196=VISA CREDITO"})->NFCeSAT.Bandeira, "VISA CREDITO");
  EXPECT_EQ(Mapear({"53=CIELO", "75=VISA"})->NFCeSAT.Bandeira, "CIELO");
  EXPECT_EQ(Mapear({"53=DESCONHECIDA", "75=VISA"})->NFCeSAT.Bandeira, "VISA");
  auto cielo = Mapear({"53=CIELO"});
  EXPECT_EQ(cielo->NFCeSAT.CNPJCredenciadora, "01.027.058/0001-91");
  // The table holds the fiscal code as the number 12; the response carries it as text padded to
  // three digits.
  EXPECT_EQ(cielo->NFCeSAT.CodCredenciadora, "012");
  // Networks the PayGo table names without a CNPJ, or does not name: the fiscal group keeps no acquirer
  // CNPJ (the charge's record looks the acquirer up by the network's name).
  EXPECT_EQ(Mapear({"53=ACCENTIV"})->NFCeSAT.CNPJCredenciadora, "");
  EXPECT_EQ(Mapear({"53=Bancopan"})->NFCeSAT.CNPJCredenciadora, "");
  EXPECT_EQ(Mapear({"53=FEPAS"})->NFCeSAT.CNPJCredenciadora, "");
  EXPECT_EQ(Mapear({"53=DESCONHECIDA"})->NFCeSAT.CNPJCredenciadora, "");

  // Value 8 in field 41 is none of the three card kinds, so all the flags stay false. Field 59
  // decides the terms by itself: 1 is a single payment with nobody financing it, 4 is instalments
  // by the shop.
  auto c8 = Mapear({"41=8", "59=1"});
  EXPECT_FALSE(c8->Credito || c8->Debito || c8->Voucher);
  EXPECT_EQ(c8->TipoOperacao, TKrvTEFRespTipoOperacao::opAvista);
  EXPECT_EQ(c8->ParceladoPor, TKrvTEFRespParceladoPor::parcNenhum);
  EXPECT_EQ(Mapear({"59=4"})->ParceladoPor, TKrvTEFRespParceladoPor::parcLoja);

  // Code 0 absent counts as success; messages.
  auto ok = Mapear({"37=100"});
  EXPECT_TRUE(ok->Sucesso);
  EXPECT_EQ(ok->TextoEspecialOperador, "TRANSACAO FINALIZADA");
  // No receipt field: an absent field reads as a blank, so a wanted copy is one blank line.
  EXPECT_EQ(ok->ImagemComprovante1aVia, std::vector<std::string>{" "});
  EXPECT_EQ(ok->ImagemComprovante2aVia, std::vector<std::string>{" "});
  EXPECT_EQ(ok->QtdLinhasComprovante, 1);
  // A blank 116 does not hide the text in 66, whose leading carriage return is removed before it
  // is shown. In the next case 116 has text, and that is what the operator gets.
  auto falha = Mapear({"0=-2599", "66=\\x0DNEGADA", "116= "});
  EXPECT_FALSE(falha->Sucesso);
  EXPECT_EQ(falha->TextoEspecialOperador, "NEGADA");
  EXPECT_EQ(Mapear({"0=-2491", "66=X", "116=CANCELADA"})->TextoEspecialOperador, "CANCELADA");

  auto qr = Mapear({"8055=0002PIX"});
  EXPECT_TRUE(qr->Confirmar);
  // With 84 present and 244=1, the 1aVia is the text of 84 and not the longer one of 82, and the
  // 2aVia stays empty. Where 82 stands alone, its escaped line break splits it, so "A" and "B"
  // count as two lines.
  auto rec = Mapear({"82=COMPLETO\\x0D\\x0ALINHA2", "84=CLIENTE", "244=1"});
  EXPECT_EQ(rec->ImagemComprovante1aVia, std::vector<std::string>{"CLIENTE"});
  EXPECT_TRUE(rec->ImagemComprovante2aVia.empty());
  EXPECT_EQ(Mapear({"82=A\\x0D\\x0AB"})->QtdLinhasComprovante, 2);
  auto vero = Mapear({"42=banricompras", "53=VERO", "69=999"});
  EXPECT_EQ(vero->CodigoAutorizacaoTransacao, "999");
  // Mapping twice gives the same fields.
  auto dup = Mapear({"37=10000", "60=3", "78=150", "77=50"});
  dup->ConteudoToProperty();
  EXPECT_NEAR(dup->TaxaServico, 2.00, 1e-9);
  EXPECT_EQ(dup->Parcelas.size(), 3u);
}

TEST(TefMapeamento, NomesDosCodigos) {
  EXPECT_EQ(PWINFONome(37), "PWINFO_TOTAMNT");
  // A code with no name gives the prefix and its number, negative ones included, so a log line
  // still tells which code came.
  EXPECT_EQ(PWINFONome(9999), "PWINFO_9999");
  EXPECT_EQ(PWOPERNome(33), "PWOPER_SALE");
  // 274737 is 0x43131 in hexadecimal; the power-failure status below gives 0x83131, the same value
  // but for the leading digit.
  EXPECT_EQ(PWCNFNome(274737), "PWCNF_REV_ABORT");
  EXPECT_EQ(PWRETNome(-2599), "PWRET_FROMHOSTPENDTRN");
  EXPECT_EQ(PWRETNome(-2417), "PWRET_OFFINTERNAL21");
  EXPECT_EQ(PWRETNome(-2476), "PWRET_-2476");
  EXPECT_EQ(PWRETNome(-2100), "PWRET_PPS_OK");
  EXPECT_EQ(StatusTransacaoParaPWCNF(TKrvTEFStatusTransacao::tefstsErroEnergia), 0x83131u);
  EXPECT_EQ(OperacaoParaPWOPER(TKrvTEFOperacao::tefopRelatSintetico), 17);
  EXPECT_EQ(ISO4217ParaMoeda(840), 1);
  // A currency code outside the mapping is cut to its low byte, so 1000 becomes 232.
  EXPECT_EQ(ISO4217ParaMoeda(1000), 1000 & 0xFF);
}

TEST(TefCobrancaRegras, PedidoPorClassificacaoEParcelas) {
  using F = TKrvTEFModalidadeFinanciamento;
  const auto credito = CartaoBit(TKrvTEFTipoCartao::teftcCredito);
  // The classification picks the modality and the set of card kinds, where 0 means no card. The
  // two interest flags matter when the payment is in instalments: the company paying gives the
  // shop's plan, the customer paying gives the issuer's, and neither leaves the financing
  // undefined though the count is still sent.
  struct Caso {
    int classificacao;
    bool parcelado, empresa, cliente;
    bool enviar;
    TKrvTEFModalidadePagamento modalidade;
    TKrvTEFTiposCartao cartoes;
    F financiamento;
    int parcelas;
  } casos[] = {
      {3, false, false, false, true, TKrvTEFModalidadePagamento::tefmpCartao, credito, F::tefmfAVista, 0},
      {3, true, true, false, true, TKrvTEFModalidadePagamento::tefmpCartao, credito, F::tefmfParceladoEstabelecimento, 3},
      {3, true, false, true, true, TKrvTEFModalidadePagamento::tefmpCartao, credito, F::tefmfParceladoEmissor, 3},
      {3, true, false, false, true, TKrvTEFModalidadePagamento::tefmpCartao, credito, F::tefmfNaoDefinido, 3},
      {4, false, false, false, true, TKrvTEFModalidadePagamento::tefmpCartao, CartaoBit(TKrvTEFTipoCartao::teftcDebito),
       F::tefmfNaoDefinido, 0},
      {10, false, false, false, true, TKrvTEFModalidadePagamento::tefmpCartao,
       CartaoBit(TKrvTEFTipoCartao::teftcVoucher), F::tefmfNaoDefinido, 0},
      {7, false, false, false, true, TKrvTEFModalidadePagamento::tefmpCarteiraVirtual, 0, F::tefmfAVista, 0},
      {17, false, false, false, false, TKrvTEFModalidadePagamento::tefmpNaoDefinido, 0, F::tefmfNaoDefinido, 0},
  };
  for (const auto& c : casos) {
    // The count passed is 3 in every case, so the rows that expect 0 show that it is dropped for a
    // payment that is not in instalments.
    const TPedidoTef p = MapearPedidoTef(c.classificacao, c.parcelado, c.empresa, c.cliente, 3);
    EXPECT_EQ(p.Enviar, c.enviar) << c.classificacao;
    EXPECT_EQ(p.Modalidade, c.modalidade) << c.classificacao;
    EXPECT_EQ(p.Cartoes, c.cartoes) << c.classificacao;
    EXPECT_EQ(p.Financiamento, c.financiamento) << c.classificacao;
    EXPECT_EQ(p.Parcelas, c.parcelas) << c.classificacao;
  }
  // The preview is more lenient than the reading. "2,5" is refused as a count but still previewed,
  // 100 / 2.5 = 40,00, and 256 is previewed though 255 is the largest count accepted. Empty, zero
  // and non-numeric text preview the plain amount, which also avoids dividing by zero.
  struct Qtde {
    const char* texto;
    std::optional<int> n;
    const char* previa;
  } qtdes[] = {{"3", 3, "3x de R$ 33,33"},   {"2,5", std::nullopt, "2,5x de R$ 40,00"},
               {"", std::nullopt, "R$ 100,00"}, {"0", std::nullopt, "R$ 100,00"},
               {"abc", std::nullopt, "R$ 100,00"}, {"99", 99, "99x de R$ 1,01"},
               {"255", 255, "255x de R$ 0,39"}, {"256", std::nullopt, "256x de R$ 0,39"}};
  for (const auto& q : qtdes) {
    EXPECT_EQ(LerQtdeParcelas(q.texto), q.n) << q.texto;
    EXPECT_EQ(TextoPreviaParcelas(q.texto, 100).toStdString(), q.previa) << q.texto;
  }
  EXPECT_EQ(TextoCabecalhoParcelado(100, 3).toStdString(), "R$ 100,00 em 3x de R$ 33,33");
  // A given identifier passes through unchanged, a negative one included. An empty one is replaced
  // by a number from 0 to 5, so the test can check the range and not the value.
  EXPECT_EQ(IdentificadorTransacaoTef("-7").toStdString(), "-7");
  const int aleatorio = IdentificadorTransacaoTef("").toInt();
  EXPECT_TRUE(aleatorio >= 0 && aleatorio <= 5);
}
