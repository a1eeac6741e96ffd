// The correction of a rejected NFC-e on a real database: the rejection text read into item blocks,
// the listed items, the IBPT recomputation, the item editor's checks and save, and the recipient's.
#include <gtest/gtest.h>

#include "fiscal/nfce/ajuste_nfce.h"
#include "fiscal/nfce/destinatario_nfce.h"
#include "fiscal/nfce/item_rejeitado.h"
#include "nfce_fixture.h"

namespace kv::nfce::test {
namespace {

// Follows a rejected NFC-e from its stored error text to corrected rows. This text is used twice:
// the parser test reads it directly, and the fixture stores it in nof_erro, from where LerErro
// hands it to CarregarItensRejeitados to mark the items it names. TItemRejeitadoDados then checks
// and saves an item, and TDestinatarioNfceDados does the same for the recipient in two separate
// calls. AtualizarDadosIbpt writes tax values to the items and their sums to the document. Results
// of a write are mostly read back through SQL, so the tests see what was stored.
const QString kAlertas = QStringLiteral(
    "Rejeição: Falha no Schema XML\r\n"
    "TAG: <det nItem=\"2\"><prod><NCM>\r\n"
    "  CAMPO: Código NCM - Tamanho inválido\r\n"
    "linha solta\r\n"
    "CAMPO: Código NCM - valor 1234567\r\n"
    "TAG: <det nItem=\"5\"><prod><CFOP>\r\n"
    "CAMPO: CFOP - obrigatório\r\n"
    "TAG: <det nItem=\"2\"><prod><cEAN>\r\n"
    "CAMPO: GTIN - inválido\r\n"
    "TAG: <det nItem=7><prod>\r\n"
    "CAMPO: sem aspas\r\n");

TEST(RejeicaoNfce, BlocksNameTheItemsByTheAlertLineOrByTheAuthoritysBracketForm) {
  const auto blocos = TAjusteNfce::RejeicoesPorItem(kAlertas);
  ASSERT_EQ(blocos.size(), 2u);  // item 7's line has no quotes: it names nothing
  // A TAG line that names an item opens a block, and the CAMPO lines after it join that block with
  // their indent trimmed; "linha solta" is neither and is dropped. Item 2 is named twice, so it
  // gets two blocks in text order, even with item 5 between them. The CAMPO line after item 7's
  // TAG isn't added to the previous block.
  EXPECT_EQ(blocos.at(2), (QStringList{
                              "TAG: <det nItem=\"2\"><prod><NCM>\r\nCAMPO: Código NCM - Tamanho inválido\r\n"
                              "CAMPO: Código NCM - valor 1234567",
                              "TAG: <det nItem=\"2\"><prod><cEAN>\r\nCAMPO: GTIN - inválido"}));
  EXPECT_EQ(blocos.at(5), QStringList{"TAG: <det nItem=\"5\"><prod><CFOP>\r\nCAMPO: CFOP - obrigatório"});

  struct Caso {
    const char* texto;
    std::map<int, int> blocosPorItem;
  } casos[] = {
      {"Rejeição 209: IE do destinatário inválida", {}},  // about the recipient only
      {"Rejeição 778: Informado NCM inexistente [nItem:3]", {{3, 1}}},
      {"Rejeição 778: Informado NCM inexistente [nItem:3]\r\nRejeição 806: CFOP [nItem:1]", {{1, 1}, {3, 1}}},
      {"TAG: <det nItem=\"x\"><prod>\r\nCAMPO: número ilegível", {}},
      {"TAG: <det nItem=\"4", {}},  // no closing quote
  };
  for (const auto& c : casos) {
    const auto r = TAjusteNfce::RejeicoesPorItem(QString::fromUtf8(c.texto));
    std::map<int, int> contagem;
    // Just the number of blocks per item is compared, since the texts were checked above; an empty
    // map means that the rejection names no item.
    for (const auto& [item, lista] : r) contagem[item] = lista.size();
    EXPECT_EQ(contagem, c.blocosPorItem) << c.texto;
  }
  EXPECT_EQ(TAjusteNfce::ExtrairNumeroItem("Rejeição 778: NCM inexistente [nItem:12]"), 12);
  EXPECT_EQ(TAjusteNfce::ExtrairNumeroItem("TAG: <det nItem=12>"), -1);
}

// Item -13 is a kit with a part, because -14 names it as its parent; -15 is a kit that none of
// these items names. The tests below rely on that difference.
class AjusteNfceTest : public NfceDbTest {
 public:
  void SetUp() override {
    NfceDbTest::SetUp();
    Nfce(-1, 5, 15, "2026-03-20", 40.0, "", "nof_erro = " + Q(kAlertas.toStdString()));
    Item(-11, -1, 1, "Arroz 5kg", 1, 27.9, "nfi_detalhes = 'Tipo 1'");
    Item(-12, -1, 2, "Feijão", 2, 4.5);
    Item(-13, -1, 3, "Cesta", 1, 10, "nfi_produto_tipo = 'K'");
    Item(-14, -1, 4, "Componente", 1, 20, "nfi_item_pai_idpk = -13");
    Item(-15, -1, 5, "Kit sem partes", 1, 5, "nfi_produto_tipo = 'K', nfi_ncm = '00000000'");
    Exec("insert into ibpt_atualizacao (iba_idpk, iba_uf, iba_chave, iba_fonte) values (1, 'SP', 'A1B2C3', 'IBPT')");
    // The rates are found by NCM and state, and the row points to the ibpt_atualizacao row that
    // supplies the key and source. Items taxed below set no nfi_ncm, so they need the helper's
    // default to be 10063021.
    Exec("insert into ibpt (ibp_ncm, ibp_uf, ibp_ibpt_atualizacao_idpk, ibp_nacionalfederal, ibp_estadual, ibp_municipal) "
         "values ('10063021', 'SP', 1, 13.45, 18.00, 0)");
  }
};

TEST_F(AjusteNfceTest, ItemsAreListedInOrderWithTheNamedOnesMarkedAndAKitWithPartsLeftOut) {
  TAjusteNfce a(*ctx);
  const auto itens = a.CarregarItensRejeitados("-1", a.LerErro("-1"));
  QStringList titulos;
  for (const auto& i : itens) titulos << i.Titulo();
  // Item 3 is missing because its part, item 4, is listed instead; item 5 is also a kit but has no
  // parts, so it stays. Without nfi_detalhes both separators remain, hence the two spaces before
  // the parenthesis.
  EXPECT_EQ(titulos, (QStringList{"1 - Arroz 5kg Tipo 1 (89)", "2 - Feijão  (88)", "4 - Componente  (86)",
                                  "5 - Kit sem partes  (85)"}));
  EXPECT_FALSE(itens[0].Rejeitado());
  EXPECT_TRUE(itens[1].MensagemRejeicao.startsWith("TAG: <det nItem=\"2\"><prod><NCM>"));
  EXPECT_TRUE(itens[1].MensagemRejeicao.contains("\r\nTAG: <det nItem=\"2\"><prod><cEAN>"));
  EXPECT_TRUE(itens[3].Rejeitado());
  EXPECT_EQ(itens[1].TextoQuantidade(), "2");
  // Ids reach the database bound: a text that is not an id is refused before any statement.
  EXPECT_THROW(a.LerErro("-1) or (1=1"), std::exception);
  EXPECT_THROW(a.CarregarItensRejeitados("-1 or 1=1", QString()), std::exception);
  // 2 x 4.50 = 9.00, shown with a decimal comma and two places, while the whole quantity above has
  // no decimals.
  EXPECT_EQ(itens[1].TextoTotal(), "9,00");
}

TEST_F(AjusteNfceTest, IbptIsRecomputedPerItemAndForTheDocumentWithTheCompanysStateWhenTheRecipientHasNone) {
  TAjusteNfce a(*ctx);
  // 99 is a marker: the kit with parts must be passed over, and its column still reads 99
  // afterwards if it was.
  Exec("update nfce_item set nfi_ibpt_total_nacional = 99 where nfi_idpk = -13");
  a.AtualizarDadosIbpt("-1", "SP");
  // Base 27.90: 13.45% = 3.75, 18% = 5.02; 9.00: 1.21 and 1.62; 20.00: 2.69 and 3.60.
  EXPECT_DOUBLE_EQ(Num("select nfi_ibpt_total_nacional from nfce_item where nfi_idpk = -11"), 3.75);
  EXPECT_DOUBLE_EQ(Num("select nfi_ibpt_total_estadual from nfce_item where nfi_idpk = -11"), 5.02);
  EXPECT_DOUBLE_EQ(Num("select nfi_ibpt_total_municipal from nfce_item where nfi_idpk = -11"), 0);
  EXPECT_DOUBLE_EQ(Num("select nfi_ibpt_total_nacional from nfce_item where nfi_idpk = -13"), 99);  // kit with parts
  EXPECT_DOUBLE_EQ(Num("select nfi_ibpt_total_nacional from nfce_item where nfi_idpk = -15"), 0);    // NCM 00000000
  // The document adds up the item values: 3.75 + 1.21 + 2.69 = 7.65 federal and 5.02 + 1.62 + 3.60
  // = 10.24 state. The kit's 99 stays out and item -15 adds 0.
  EXPECT_DOUBLE_EQ(Num("select nof_ibpt_total_nacional from nfce where nof_idpk = -1"), 3.75 + 1.21 + 2.69);
  EXPECT_DOUBLE_EQ(Num("select nof_ibpt_total_estadual from nfce where nof_idpk = -1"), 5.02 + 1.62 + 3.60);
  EXPECT_EQ(Str("select nof_ibpt_chave || '/' || nof_ibpt_fonte from nfce where nof_idpk = -1"), "A1B2C3/IBPT");
  // A recipient of another state finds no table row: zeros, key and source empty.
  Exec("update nfce set nof_dest_uf = 'RJ' where nof_idpk = -1");
  // "SP" is passed again, but the recipient's own state takes precedence. The totals and key of
  // the first run must be overwritten, not left standing.
  a.AtualizarDadosIbpt("-1", "SP");
  EXPECT_DOUBLE_EQ(Num("select nof_ibpt_total_nacional + nof_ibpt_total_estadual from nfce where nof_idpk = -1"), 0);
  EXPECT_EQ(Str("select nof_ibpt_chave from nfce where nof_idpk = -1"), "");
}

TEST_F(AjusteNfceTest, ItemChecksGiveThePartsMessagesInOrderAndARefusedItemStoresNothing) {
  // The field order is internal code, bar code, unit, origin, NCM, CEST, tax situation and CFOP. A
  // blank CEST is valid, whereas one of the wrong length is refused.
  const TItemFiscal valido{"120", "7891000100103", "UN", "0", "10063021", "", "102", "5102"};
  struct Caso {
    const char* nome;
    std::function<void(TItemFiscal&)> mudar;
    const char* mensagem;
  } casos[] = {
      {"letras nos dois códigos", [](TItemFiscal& i) { i.CodigoInterno = "12a"; i.CodBarras = "78x"; },
       "Não é permitido letras no código interno.\r\nNão é permitido letras no código de barras.\r\n"},
      {"código interno de 20 dígitos", [](TItemFiscal& i) { i.CodigoInterno = "12345678901234567890"; },
       "O código interno deve ter no máximo 18 dígitos.\r\n"},
      {"sem unidade", [](TItemFiscal& i) { i.Unidade.reset(); }, "É obrigatório preencher a unidade comercial.\r\n"},
      {"NCM de 7 dígitos", [](TItemFiscal& i) { i.Ncm = "1006302"; }, "NCM preenchido está incorreto!\r\n"},
      {"NCM em branco", [](TItemFiscal& i) { i.Ncm = " "; }, "É obrigatório preencher o NCM.\r\n"},
      {"CEST de 6 dígitos", [](TItemFiscal& i) { i.Cest = "123456"; }, "CEST preenchido está incorreto!\r\n"},
      {"sem CFOP", [](TItemFiscal& i) { i.Cfop.reset(); }, "É obrigatório preencher o CFOP.\r\n"},
  };
  TItemRejeitadoDados dados(*ctx);
  // The whole table is compared before and after, so a refused save that touched another item
  // would show as well.
  const std::string antes = Dump("nfce_item");
  for (const auto& c : casos) {
    TItemFiscal i = valido;
    c.mudar(i);
    // SalvarItem returns its messages as text, and an empty text means that it saved. Failures are
    // gathered: the first case gets the messages for both codes in one answer.
    EXPECT_EQ(dados.SalvarItem("-12", i, false), QString::fromUtf8(c.mensagem)) << c.nome;
  }
  EXPECT_EQ(Dump("nfce_item"), antes);
  EXPECT_EQ(TItemRejeitadoDados::ValidarItem(valido), "");
}

TEST_F(AjusteNfceTest, SavingFixesTheRejectedItemAndPutsTheTaxSituationInTheRegimesColumn) {
  TItemRejeitadoDados dados(*ctx);
  Ncm("09012100", "Café torrado, não descafeinado");
  EXPECT_TRUE(dados.NcmCadastrado("09012100"));
  EXPECT_FALSE(dados.NcmCadastrado("09012199"));  // shown INVÁLIDO, still saved below
  TItemFiscal i{"88", "", "KG", "1", "09012199", "", "500", "5405"};
  // The last argument picks the column: false puts the tax situation in nfi_simples_csosn, true in
  // nfi_icms_cst. The other column is emptied, so the 500 saved here must be gone after the later
  // save with 60.
  ASSERT_EQ(dados.SalvarItem("-12", i, false), "");
  EXPECT_EQ(Str("select nfi_ncm || '|' || nfi_simples_csosn || '|' || coalesce(nfi_icms_cst, '?') || '|' || "
                "nfi_cfop_codigo || '|' || nfi_produto_unidade_sigla || '|' || nfi_produto_origem_codigo || '|' || "
                "nfi_produto_cest_codigo || '|' || nfi_produto_codigo_interno from nfce_item where nfi_idpk = -12"),
            "09012199|500||5405|KG|1||88");
  // Null bar codes are checked apart, because one null in a || chain makes the whole result null.
  // The single CodBarras field fills both the product and the taxable column.
  EXPECT_EQ(Num("select count(*) from nfce_item where nfi_idpk = -12 and nfi_produto_cod_barra is null and "
                "nfi_tributavel_cod_barra is null"),
            1);
  i.CodBarras = "7891000200200";
  i.SituacaoTributaria = "60";
  ASSERT_EQ(dados.SalvarItem("-12", i, true), "");
  EXPECT_EQ(Str("select nfi_icms_cst || '|' || nfi_simples_csosn || '|' || nfi_produto_cod_barra || '|' || "
                "nfi_tributavel_cod_barra from nfce_item where nfi_idpk = -12"),
            "60||7891000200200|7891000200200");
  // A blank internal code is stored as null, never as the code 0 of the numeric column.
  i.CodigoInterno = "";
  ASSERT_EQ(dados.SalvarItem("-12", i, true), "");
  EXPECT_EQ(Str("select coalesce(cast(nfi_produto_codigo_interno as varchar(20)), 'nulo') from nfce_item where nfi_idpk = -12"),
            "nulo");
  const auto g = dados.CarregarItem("-12");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Cst, "60");
  EXPECT_EQ(g->CodBarras, "7891000200200");
  EXPECT_EQ(TItemRejeitadoDados::ListarCsosnCst(false).size(), 10u);
  EXPECT_EQ(TItemRejeitadoDados::ListarCsosnCst(true).size(), 15u);
  EXPECT_EQ(TItemRejeitadoDados::ListarCfop().size(), 10u);
}

TEST_F(AjusteNfceTest, RecipientChecksStopAtTheFirstFailingRule) {
  struct Caso {
    // A null mensagem marks accepted input. The refused CNPJ differs from the valid one further
    // down in its last check digit alone, and a name or a document is enough without the other.
    const char *nome, *documento, *fone, *mensagem;
  } casos[] = {
      {"", "123.456.789-00", "", "CPF/CNPJ não é valido!\r\n"},
      {"", "11.222.333/0001-82", "", "CPF/CNPJ não é valido!\r\n"},
      {"", "", "", "Para informar um cliente é necessário pelo menos o \"Nome\" ou seu \"CPF/CNPJ\"!\r\n"},
      {"Maria", "", "1133334444", "Celular informado é inválido!\r\n"},  // a landline
      {"Maria", "", "11987654321", nullptr},
      {"Maria", "", "123", nullptr},  // neither a mobile nor a landline
      {"", "529.982.247-25", "", nullptr},
  };
  for (const auto& c : casos) {
    TDestinatarioNfce d;
    d.Nome = c.nome;
    d.Documento = c.documento;
    d.Fone = c.fone;
    const auto f = TDestinatarioNfceDados::Validar(d);
    EXPECT_EQ(f ? f->Mensagem : QString(), c.mensagem ? QString::fromUtf8(c.mensagem) : QString())
        << c.documento << c.fone;
  }
  // The lookup is offered for a valid CNPJ; the CPF below is valid too but gets none.
  EXPECT_TRUE(TDestinatarioNfceDados::OferecerBuscaCnpj("11.222.333/0001-81"));
  EXPECT_FALSE(TDestinatarioNfceDados::OferecerBuscaCnpj("529.982.247-25"));
}

TEST_F(AjusteNfceTest, RecipientIsReadAndWrittenOnTheNfceRowOnly) {
  TDestinatarioNfceDados dados(*ctx);
  TDestinatarioNfce d = dados.Carregar("-1");
  EXPECT_FALSE(d.Cadastrado());
  EXPECT_TRUE(d.Nome.isEmpty());
  Cidade(3550308, "São Paulo", "SP", "3550308");
  // The test sets neither of these in d: old values are planted to show that Salvar clears them
  // instead of leaving an earlier recipient's data on the row.
  Exec("update nfce set nof_dest_nome_fantasia = 'Antiga', nof_dest_pais_codigo = 1058 where nof_idpk = -1");
  d.Nome = "Maria da Silva";
  d.Documento = "529.982.247-25";
  d.Cep = "01.310-100";
  d.CidadeIdpk = "3550308";
  d.Cidade = "São Paulo";
  d.Uf = "SP";
  d.Logradouro = "  ";
  dados.Salvar("-1", d);
  // Punctuation is stripped on saving: the CPF keeps its 11 digits and the CEP its 8. The street
  // of two spaces is checked further down, where it must be null.
  EXPECT_EQ(Str("select nof_dest_razao_social || '|' || nof_dest_cnpj_cpf || '|' || nof_dest_cep || '|' || "
                "nof_dest_cidade_ibge || '|' || nof_dest_indicadorie || '|' || nof_dest_consumidorfinal "
                "from nfce where nof_idpk = -1"),
            "Maria da Silva|52998224725|01310100|3550308|3|1");
  EXPECT_EQ(Num("select count(*) from nfce where nof_idpk = -1 and nof_dest_nome_fantasia is null and "
                "nof_dest_pais_codigo is null and nof_dest_logradouro is null and nof_cliente_idpk is null"),
            1);
  // A client id on the NFC-e row is enough for Cadastrado to turn true; the document then comes
  // back as stored, digits without punctuation.
  Exec("update nfce set nof_cliente_idpk = 7 where nof_idpk = -1");
  d = dados.Carregar("-1");
  EXPECT_TRUE(d.Cadastrado());
  EXPECT_EQ(d.Uf, "SP");
  EXPECT_EQ(d.Documento, "52998224725");
}

}  // namespace
}  // namespace kv::nfce::test
