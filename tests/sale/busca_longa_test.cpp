// The counter's searches given a pasted text far longer than anything they look in: the code reading,
// the product picker, the customer, seller and voucher pickers answer from the engine without an error
// (nothing logged), and a text exactly as wide as its column still finds its row.
#include <QStringList>

#include "sale/cliente_venda.h"
#include "sale/leitura_pdv.h"
#include "sale/seletor_produtos.h"
#include "sale/vale_credito_selecao.h"
#include "sale/vendedores.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

const std::string kNome150 = "Produto " + std::string(142, 'a');  // the product name's whole width
const std::string kPacote50 = std::string(50, 'b');              // a package's own name
const std::string kBarra150 = std::string(150, '7');             // the package barcode's whole width
const std::string kCliente100 = "Cliente " + std::string(92, 'c');
const std::string kVendedor60 = "Vendedor " + std::string(51, 'v');
const std::string kObservacao2000 = "Troca " + std::string(1994, 'o');

class BuscaLongaTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    Produto(1, 5.0, "pro_descricao = '" + kNome150 + "', pro_sku = '" + std::string(45, 's') + "'");
    Produto(2, 5.0);
    Pacote(10, 1, 6, 1, 0);
    Exec("update produto_pacote_barra set pcb_descricao = '" + kPacote50 + "', pcb_cod_barra = '" + kBarra150 +
         "' where pcb_idpk = 10");
    Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values "
         "(1, 1, '" + kCliente100 + "', '', '11222333000181')");
    Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_codigoindividual) values (1, 1, 1, 5)");
    Exec("insert into usuario (usu_idpk, usu_nome, usu_email) values (8, '" + kVendedor60 + "', 'v@loja.com.br')");
    Exec("insert into usuario_empresa (use_idpk, use_usuario_idpk, use_empresa_idpk) values (1, 8, 1)");
    Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_cliente_idpk, vac_data_insercao, vac_codigo, vac_status, "
         "vac_valor, vac_observacao) values ('v1', 1, 1, '2026-03-01 10:00:00', '12345678901234', 1, 10, '" +
         kObservacao2000 + "')");
  }
  void TearDown() override {
    // Nothing reached the log or the uploaded errors.
    EXPECT_TRUE(notificador.erros.empty()) << (notificador.erros.empty() ? "" : notificador.erros[0].left(300).toStdString());
    EXPECT_EQ(Count("erro"), 0);
    SaleDbTest::TearDown();
  }
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

TEST_F(BuscaLongaTest, EveryPickerAnswersAnOverlongTextAndFindsOneAsWideAsItsColumn) {
  const QString z(1500, QLatin1Char('z')), digitos(1500, QLatin1Char('7'));
  TVenda venda(*ctx);
  TValeCreditoSelecao vales(*ctx, venda);
  TBuscaClientes clientes(*ctx, core::tpLiberado);
  const std::vector<std::pair<const char*, std::function<QStringList(const QString&)>>> buscas = {
      {"counter code", [&](const QString& t) {
         QStringList r;
         const LeituraPdv l = LerCodigoPdv(*ctx, t, 0, false);
         EXPECT_NE(l.Acao, TAcaoLeitura::Falha);
         for (const auto& p : l.Busca.Linhas) r << p.ProdutoIdpk + "/" + p.PacoteIdpk;
         return r;
       }},
      {"product picker", [&](const QString& t) {
         QStringList r;
         TConfigSeletorProduto c;
         c.EmpresaIdpk = "1";
         for (const auto& p : BuscarProdutosSeletor(*ctx->Leitura, c, t, 0, 30)) r << p.ProdutoIdpk + "/" + p.PacoteIdpk;
         return r;
       }},
      {"customers", [&](const QString& t) {
         QStringList r;
         TPaginacaoClientes p;
         for (const auto& c : clientes.Pagina(t, p)) r << c.Idpk;
         return r;
       }},
      {"sellers", [&](const QString& t) {
         QStringList r;
         for (const auto& v : ListarVendedores(*ctx, t, 0, 30)) r << v.Idpk;
         return r;
       }},
      {"vouchers", [&](const QString& t) {
         QStringList r;
         for (const auto& v : vales.Listar(0, 30, t)) r << v.Idpk;
         return r;
       }},
  };
  struct Caso {
    const char* busca;
    QString texto;
    QStringList esperado;
  };
  const std::vector<Caso> casos = {
      // Far past every column: nothing, without an error.
      {"counter code", z, {}},
      {"counter code", digitos, {}},  // more digits than any barcode: not the 150-digit one
      {"product picker", z, {}},
      {"product picker", digitos, {}},
      {"customers", z, {}},
      {"customers", digitos, {}},
      {"sellers", z, {}},
      {"vouchers", z, {}},
      {"vouchers", digitos, {}},      // no code that long
      {"vouchers", Q(kObservacao2000) + z, {"v1"}},  // cut to the note's width, it still finds it
      // As wide as the column: found.
      {"counter code", Q(kBarra150), {"1/10"}},
      {"counter code", Q(kNome150), {"1/", "1/10"}},
      {"product picker", Q(kBarra150), {"1/10"}},
      {"product picker", Q(kNome150 + " " + kPacote50), {"1/10"}},
      {"product picker", Q(std::string(45, 's')), {"1/", "1/10"}},
      {"customers", Q(kCliente100), {"1"}},
      {"customers", "11.222.333/0001-81", {"1"}},
      {"sellers", Q(kVendedor60), {"8"}},
      {"vouchers", "12345678901234", {"v1"}},
      {"vouchers", "11.222.333/0001-81", {"v1"}},  // the prefix pattern is one past the document's width
      {"vouchers", Q(kObservacao2000), {"v1"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.busca) + ": " + c.texto.left(20).toStdString() + " (" + std::to_string(c.texto.size()) + ")");
    const auto& f = std::find_if(buscas.begin(), buscas.end(), [&](const auto& b) { return b.first == std::string(c.busca); })->second;
    QStringList r;
    EXPECT_NO_THROW(r = f(c.texto));
    r.sort();
    QStringList e = c.esperado;
    e.sort();
    EXPECT_EQ(r, e);
  }
}

}  // namespace
}  // namespace kv::sale::test
