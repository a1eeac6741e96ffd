// The 64-column receipt text: label/value lines, indented word wrap, item rows and the column
// headers and wrapped item lines, compared with lines written out by hand.
#include <gtest/gtest.h>

#include <QString>

#include "printing/krv_tag_processor.h"
#include "printing/texto_colunas.h"

using namespace kv::printing;
using namespace kv::printing::colunas;

namespace {

std::string B(int n) { return std::string(static_cast<size_t>(n), ' '); }
std::string Rep(char c, int n) { return std::string(static_cast<size_t>(n), c); }

}  // namespace

// Every first line adds up to 64 characters: "Valor Total" is 11, plus 45 blanks, plus 8 for the
// amount. The ini and fim tags are put around the line without counting, so "Operador" and "Maria"
// still get 8 + 51 + 5.
TEST(TextoColunas, AlinharEsquerdaDireita) {
  struct Caso {
    std::string esq, dir, ini, fim;
    TMemo esperado;
  };
  // The tail differs from the run of 'a' so that the break shows: 9 for the label, one blank and
  // 54 of the value fill the 64 columns, leaving "bcdefg".
  const std::string d60 = Rep('a', 54) + "bcdefg";
  const std::vector<Caso> casos = {
      {"Valor Total", "R$ 10,00", "", "", {"Valor Total" + B(45) + "R$ 10,00"}},
      {"", "", "", "", {B(64)}},
      {"Operador", "Maria", "<s>", "</s>", {"<s>Operador" + B(51) + "Maria</s>"}},
      // 9 + 60: first line holds 54 characters of the value, the rest goes under it, one column in.
      {"123456789", d60, "", "", {"123456789 " + Rep('a', 54), "</ae>" + B(10) + "bcdefg</ae>"}},
      // Characters, not bytes: "Impressão" is 9 characters wide.
      {"Impressão", "12/03/2026 10:15:30", "", "", {"Impressão" + B(36) + "12/03/2026 10:15:30"}},
      // A label of 64 characters still ends, the value on lines of its own.
      {Rep('x', 64), "valor", "", "", {Rep('x', 64), "</ae> valor</ae>"}},
      // An escaped bracket counts as one character.
      {"Cliente: ", EscaparTags("<A>"), "", "",
       {"Cliente: " + B(52) + "<ignorar_tags><</ignorar_tags>A<ignorar_tags>></ignorar_tags>"}},
  };
  for (const auto& c : casos) {
    TMemo m;
    AlinharTextoEsquerdaDireita(c.esq, c.dir, c.ini, c.fim, m);
    EXPECT_EQ(m, c.esperado) << c.esq << " | " << c.dir;
  }
  // The string form gives a single line without a line break. When the value wraps, the full first
  // line is followed directly by "</ae>", and the only CR LF comes at the end.
  EXPECT_EQ(GerarTextoAlinhadoEsquerdaDireita("PIX", "R$ 5,00"), "PIX" + B(54) + "R$ 5,00");
  EXPECT_EQ(GerarTextoAlinhadoEsquerdaDireita("123456789", d60),
            "123456789 " + Rep('a', 54) + "</ae>" + B(10) + "bcdefg</ae>\r\n");
}

TEST(TextoColunas, AplicarEspacoEsquerda) {
  // A blank line is padded too. A trailing line break leaves an empty last line, which comes back
  // as padding with a CR LF of its own.
  EXPECT_EQ(AplicarEspacoEsquerda("a\r\n\r\nb", 2), "  a\r\n  \r\n  b");
  EXPECT_EQ(AplicarEspacoEsquerda("a\r\n", 2), "  a\r\n  \r\n");
  // 11 words of 4 letters: the line would pass 55 with the 12th.
  std::string palavras;
  for (int i = 0; i < 12; ++i) palavras += (i ? " " : "") + std::string("abcd");
  const std::string onze = "abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd abcd";  // 54 characters
  // The wrap width does not grow when the indent shrinks: in the case after this one, 55 letters,
  // a blank and "fim" take 59 characters and would fit beside an indent of 1, yet they are split.
  EXPECT_EQ(AplicarEspacoEsquerda(palavras, 9), B(9) + onze + "\r\n" + B(9) + "abcd");
  // A word of 55 characters first: an empty padded line before it.
  EXPECT_EQ(AplicarEspacoEsquerda(Rep('w', 55) + " fim", 1), " \r\n " + Rep('w', 55) + "\r\n fim");
}

// Columns are code 8, description 21, quantity 8, unit 5, price 10 and total 10, with a blank on
// each side of the description: 64. Code and description wrap independently and share the
// continuation rows, which end after the description. In the last case 17 characters split into 8
// + 8 + 1, and substr(66) skips the first row and its CR LF.
TEST(TextoColunas, LinhaItemVenda) {
  EXPECT_EQ(GerarLinhaItemVenda("1234567890", Rep('d', 21) + "efghijklm", "2", "UN", "10,00", "20,00"),
            "12345678 " + Rep('d', 21) + " " + B(7) + "2" + "   UN" + B(5) + "10,00" + B(5) + "20,00" + "\r\n" +
                "90" + B(7) + "efghijklm" + B(12));
  EXPECT_EQ(GerarLinhaItemVenda("", "", "1", "KG", "1,00", "1,00"),
            B(8) + " " + B(21) + " " + B(7) + "1   KG" + B(6) + "1,00" + B(6) + "1,00");
  // A code longer than the description keeps the rows going.
  EXPECT_EQ(GerarLinhaItemVenda(Rep('c', 17), "X", "1", "UN", "1,00", "1,00").substr(66),
            Rep('c', 8) + " " + B(21) + "\r\n" + "c" + B(7) + " " + B(21));
}

TEST(TextoColunas, Cabecalhos) {
  const std::vector<std::pair<std::string, std::string>> casos = {
      {CriarCabecalhoItensVenda(), "COD" + B(6) + "DESCRICAO" + B(18) + "QTD UNID" + B(4) + "V.UNIT" + B(5) + "TOTAL"},
      {CriarCabecalhoItensDevolucao(), "COD" + B(6) + "DESCRICAO" + B(17) + "QTD DEV." + B(4) + "V.UNIT" + B(5) + "TOTAL"},
      {CriarCabecalhoItensGerencial(), "Nº VEN   DATA/HORA       CLIENTE" + B(25) + "VALOR"},
      {CriarCabecalhoContasComprovRecebimentoConta(),
       "DESCRICAO" + B(5) + "VENCIMENTO" + B(5) + "ORIGINAL" + B(5) + "RECEBIDO   ATUALIZADO"},
      {CriarCabecalhoParcelasComprovCrediario(), "PARCELA" + B(15) + "VENCIMENTO" + B(24) + "VALOR"},
      {CriarCabecalhoComposicaoSaldo(), "MOVIMENTO" + B(23) + "ENTRADAS     SAIDAS    LIQUIDO"},
      {CriarCabecalhoSemImpactoSaldo(), "FORMA PGTO." + B(13) + "VENDAS   RECEBIM.   ESTORNOS    LIQUIDO"},
      {CriarCabecalhoFormasPgtoFechamentoCaixa(), B(30) + "VLR. INFOR. VLR. CALC.  DIFERENCA"},
      {CriarCabecalhoLancamentosFechamentoCaixa(), "HORA" + B(7) + "DESCRIÇÃO" + B(39) + "VALOR"},
  };
  // Same order as casos. Several headers stop short of 64 columns.
  const std::vector<int> larguras = {64, 63, 62, 63, 61, 62, 63, 63, 64};
  for (size_t i = 0; i < casos.size(); ++i) {
    EXPECT_EQ(casos[i].first, casos[i].second) << i;
    // Counted through QString because "º", "Ç" and "Ã" take two bytes each in UTF-8 but one
    // column.
    EXPECT_EQ(QString::fromStdString(casos[i].first).size(), larguras[i]) << i;
  }
}

TEST(TextoColunas, LinhasComColunaQuebrada) {
  TMemo m;
  // The leading blanks of the name are dropped before it is cut at 25 characters, so the 25 'p'
  // fill the first row exactly.
  LinhaItemDevolucao("7", "  " + Rep('p', 25) + "resto  ", "1", "2,00", "2,00", m);
  EXPECT_EQ(m, (TMemo{"</ce>7" + B(7) + " " + Rep('p', 25) + " " + B(7) + "1" + B(6) + "2,00" + B(6) + "2,00",
                      "</ae>" + B(8) + " resto" + B(20) + "</ce>"}));

  m.clear();
  // The name column holds 27, so 30 letters leave 3. Each row carries its own pair of opening and
  // closing tags, the continuation included.
  LinhaItemGerencial("15", "20/03 10:15", Rep('c', 30), "9,90", true, m);
  EXPECT_EQ(m, (TMemo{"<s><i>15" + B(6) + " 20/03 10:15" + B(4) + " " + Rep('c', 27) + B(6) + "9,90</i></s>",
                      "<s><i>" + B(8) + " " + B(15) + " ccc" + B(24) + "</i></s>"}));

  m.clear();
  // The value is neither cut nor wrapped: 42 columns come before it, and its 26 characters take
  // the line to 68.
  LinhaItemParcela("1/3", "20/04/2026", "R$ 1.000.000.000,00 e mais", m);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0], "1/3" + B(18) + " 20/04/2026" + B(9) + " R$ 1.000.000.000,00 e mais");

  // 50 characters whose 43rd is a blank: the continuation holds the last 7, without the blank.
  m.clear();
  LinhaItemLancamentosFechamentoCaixa("10:15:30", Rep('s', 42) + " " + "SANGRIA", "-50,00", m, "<s>", "</s>");
  EXPECT_EQ(m, (TMemo{"<s>10:15:30   " + Rep('s', 42) + "     -50,00</s>", "<s>" + B(10) + " SANGRIA" + B(35) + "</s>"}));

  m.clear();
  LinhaItemComposicaoSaldo("Vendas", "100,00", "30,00", "70,00", m, "<s>", "</s>");
  EXPECT_EQ(m, (TMemo{"<s>Vendas" + B(23) + "     100,00      30,00      70,00</s>"}));

  m.clear();
  // The label column is 29 wide, so the thirtieth letter moves down, padded to the same width.
  // Empty tags leave the rows bare.
  LinhaItemFormaPgtoFechamentoCaixa(Rep('f', 30), "1,00", "2,00", "-1,00", m, "", "");
  EXPECT_EQ(m, (TMemo{Rep('f', 29) + "       1,00       2,00      -1,00", "f" + B(28)}));

  m.clear();
  // The description column is 13 wide: "Conta de luz" and its blank fill it, and "de março" is
  // padded by 5 because it counts as 8 characters, not 9 bytes.
  LinhaItemContas("Conta de luz de março", "10/04/2026", "100,00", "100,00", "100,00", m);
  EXPECT_EQ(m, (TMemo{"</ce>Conta de luz  10/04/2026       100,00       100,00       100,00",
                      "</ae>de março" + B(5) + "</ce>"}));
}

TEST(TextoColunas, CortarEmLinhasNaoPartePalavraEscapada) {
  TMemo m;
  // The escaped bracket is the 64th visible character, so it still fits, and its tag pair stays
  // whole on the first line.
  CortarEmLinhas(Rep('a', 63) + EscaparTags("<") + "b", m);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], Rep('a', 63) + "<ignorar_tags><</ignorar_tags>");
  EXPECT_EQ(m[1], "b");
}
