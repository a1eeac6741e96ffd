// The back office's lists given a pasted text far longer than anything they look in: products (and the
// price check), customers, sales, receivables, returns (and the sale a return starts from) and vouchers
// answer from the engine without an error, and a text exactly as wide as its column still finds its row.
#include <algorithm>
#include <functional>

#include "backoffice/clientes.h"
#include "backoffice/contas_receber.h"
#include "backoffice/devolucao.h"
#include "backoffice/produtos.h"
#include "backoffice/vale_credito.h"
#include "backoffice/vendas.h"
#include "sale_fixture.h"

namespace kv::sale::test {
namespace {

using namespace kv::backoffice;

// The prefix counts towards the width: 8 characters plus 142 make 150. The constants below add up
// the same way (6 + 1994 = 2000 for the voucher's note), so a changed prefix needs its fill
// changed too. No fill is a "z", the letter used for the text that must match nothing.
const std::string kNome150 = "Produto " + std::string(142, 'a');        // the product name's whole width
const std::string kBarra150 = std::string(150, '7');                    // the package barcode's whole width
const std::string kCliente100 = "Cliente " + std::string(92, 'c');      // a person's name
const std::string kApelido250 = "Apelido " + std::string(242, 'p');     // a sale's customer nickname
const std::string kDescricao500 = "Parcela " + std::string(492, 'd');   // a receivable's description
const std::string kNota4000 = "Defeito " + std::string(3992, 'n');      // a return's note
const std::string kNota2000 = "Troca " + std::string(1994, 'o');        // a voucher's note

// Seeds one findable row per list, linked through customer 1 and sale 1, and turns any error
// reported during the searches into a failure, even where the list itself came back as expected.
class BuscaLongaRetaguardaTest : public SaleDbTest {
 protected:
  void SetUp() override {
    SaleDbTest::SetUp();
    Produto(1, 5.0, "pro_descricao = '" + kNome150 + "'");
    // A second product with no long text: the searches must return product 1 alone, so a search
    // that ignored its text would show up here.
    Produto(2, 5.0);
    Pacote(10, 1, 6, 1, 0);
    // An update that matches no row raises no error, so the id must stay that of the package made
    // above; otherwise only the barcode cases fail, far from here.
    Exec("update produto_pacote_barra set pcb_cod_barra = '" + kBarra150 + "' where pcb_idpk = 10");
    // The return below carries no customer name of its own; it is found by this one through its
    // customer id.
    Exec("insert into pessoa (pes_idpk, pes_empresa_idpk, pes_nome_razaosocial, pes_nome_fantasia, pes_cnpj_cpf) values "
         "(1, 1, '" + kCliente100 + "', '', '11222333000181')");
    Exec("insert into cliente (cli_idpk, cli_empresa_idpk, cli_pessoa_idpk, cli_codigoindividual) values (1, 1, 1, 5)");
    // The name is the short "Ana", so only the nickname can match the long text. The sale must
    // also pass the default filter built for 2026-03-20, ten days after its date.
    Exec("insert into venda (ven_idpk, ven_numero, ven_empresa_idpk, ven_tipo, ven_status, ven_data, ven_hora, sincronizacao, "
         "ven_cliente_nome, ven_cliente_apelido, ven_valor_total) values (1, '42', 1, 'venda', 'Finalizada', '2026-03-10', "
         "'10:00:00', 0, 'Ana', '" + kApelido250 + "', 10)");
    Exec("insert into financeiro_movimento (fmo_idpk, fmo_empresa_idpk, fmo_status, fmo_valor, fmo_data_vencimento, "
         "fmo_cliente_idpk, fmo_sacado_nome, fmo_descricao, fmo_ultima_alteracao) values (501, 1, 'Aberta', 100, "
         "'2026-04-10', 1, 'Ana', '" + kDescricao500 + "', current_timestamp)");
    Exec("insert into devolucao (dev_idpk, dev_empresa_idpk, dev_tipo, dev_data_devolucao, dev_valor_total, dev_excluido, "
         "dev_data_insercao, dev_venda_idpk, dev_cliente_idpk, dev_observacao) values ('D1', 1, 2, '2026-03-20', 12, 'N', "
         "current_timestamp, 1, 1, '" + kNota4000 + "')");
    Exec("insert into vale_credito (vac_idpk, vac_empresa_idpk, vac_cliente_idpk, vac_data_insercao, vac_codigo, vac_status, "
         "vac_valor, vac_observacao) values ('v1', 1, 1, '2026-03-01 10:00:00', '12345678901234', 1, 10, '" + kNota2000 + "')");
  }
  void TearDown() override {
    // An empty result is what the overlong cases expect, so a list that caught a failure and
    // returned nothing would pass them; the notifier and the error table expose it. Both are
    // checked before the base class takes the fixture down.
    EXPECT_TRUE(notificador.erros.empty());
    EXPECT_EQ(Count("erro"), 0);
    SaleDbTest::TearDown();
  }
};

// The constants are plain ASCII, so the UTF-8 conversion keeps one character per byte and the
// widths stay exact.
QString Q(const std::string& s) { return QString::fromStdString(s); }

TEST_F(BuscaLongaRetaguardaTest, EveryListAnswersAnOverlongTextAndFindsOneAsWideAsItsColumn) {
  const QDate hoje(2026, 3, 20);
  const auto produtos = [&](bool consultaPreco) {
    // The flag is captured by copy because it is a parameter of the outer lambda, gone by the time
    // the returned one runs.
    return [&, consultaPreco](const QString& t) {
      TConsultaProdutos c;
      c.EmpresaIdpk = "1";
      c.Busca = t;
      c.ConsultaPreco = consultaPreco;
      QStringList r;
      // Ids are kept as they come, repeats included, so a product listed twice fails the
      // comparison.
      for (const auto& d : BuscarProdutos(*ctx, c)) r << d.ProdutoIdpk;
      return r;
    };
  };
  // The names are the keys by which the cases pick their list, so each name used in a case must be
  // spelled exactly as here.
  const std::vector<std::pair<const char*, std::function<QStringList(const QString&)>>> listas = {
      {"products", produtos(false)},
      {"price check", produtos(true)},
      {"customers", [&](const QString& t) {
         TConsultaClientes c;
         c.EmpresaIdpk = "1";
         c.Busca = t;
         QStringList r;
         for (const auto& d : BuscarClientes(*ctx, c)) r << d.ClienteIdpk;
         return r;
       }},
      {"sales", [&](const QString& t) {
         TConsultaVendas c;
         c.EmpresaIdpk = "1";
         c.Filtro = TFiltroVendaValores::Padrao(hoje);
         c.Busca = t;
         QStringList r;
         for (const auto& d : BuscarVendas(*ctx, c)) r << d.VendaIdpk;
         return r;
       }},
      {"receivables", [&](const QString& t) {
         TConsultaContasReceber c;
         c.EmpresaIdpk = "1";
         // A fixed day keeps the result independent of the clock.
         c.Hoje = hoje;
         c.Busca = t;
         QStringList r;
         for (const auto& d : ListarContasReceber(*ctx, c, 0)) r << d.Idpk;
         return r;
       }},
      {"returns", [&](const QString& t) {
         QStringList r;
         for (const auto& d : ConsultarDevolucoes(*ctx, t, 0)) r << d.Idpk;
         return r;
       }},
      {"sale to return", [&](const QString& t) {
         QStringList r;
         for (const auto& d : ListarVendasDevolucao(*ctx, t, 0)) r << d.VendaIdpk;
         return r;
       }},
      {"vouchers", [&](const QString& t) {
         QStringList r;
         for (const auto& d : ConsultarVales(*ctx, t, 0)) r << d.Idpk;
         return r;
       }},
  };
  // The digits contain the 150-digit barcode ten times over, yet must find nothing: an overlong
  // number may not be cut down into a match.
  const QString z(1500, QLatin1Char('z')), digitos(1500, QLatin1Char('7'));
  struct Caso {
    const char* lista;
    QString texto;
    // Written in sorted order, as the ids found are sorted before the comparison.
    QStringList esperado;
  };
  std::vector<Caso> casos;
  // Far past every column, letters or digits: nothing, without an error.
  for (const auto& [nome, f] : listas) {
    // Two cases for each of the seven lists make 14; the 19 below bring the total to 33.
    casos.push_back({nome, z, {}});
    casos.push_back({nome, digitos, {}});
  }
  const std::vector<Caso> largos = {
      // As wide as the column (and, for the widest ones, cut back to it): found.
      {"products", Q(kNome150), {"1"}},
      {"products", Q(kNome150) + z, {"1"}},
      {"products", Q(kBarra150), {"1"}},
      {"price check", Q(kNome150), {"1"}},
      {"price check", Q(kBarra150), {"1"}},
      {"customers", Q(kCliente100), {"1"}},
      {"customers", Q(kCliente100) + z, {"1"}},
      {"sales", Q(kApelido250), {"1"}},
      {"sales", Q(kApelido250) + z, {"1"}},
      {"receivables", Q(kDescricao500), {"501"}},
      {"receivables", Q(kDescricao500) + z, {"501"}},
      {"returns", Q(kCliente100), {"D1"}},
      {"returns", Q(kNota4000), {"D1"}},
      {"sale to return", Q(kApelido250), {"1"}},
      {"sale to return", Q(kApelido250) + z, {"1"}},
      {"sale to return", "42", {"1"}},
      {"vouchers", "12345678901234", {"v1"}},
      {"vouchers", Q(kNota2000), {"v1"}},
      {"vouchers", Q(kNota2000) + z, {"v1"}},
  };
  casos.insert(casos.end(), largos.begin(), largos.end());
  for (const auto& c : casos) {
    // The length tells apart cases with the same beginning: "products: Produto aaaaaaaaaaaa (150)"
    // is the exact width, "(1650)" the one with 1500 letters added.
    SCOPED_TRACE(std::string(c.lista) + ": " + c.texto.left(20).toStdString() + " (" + std::to_string(c.texto.size()) + ")");
    // Comparing with a std::string compares the characters, not the pointers. The reference stays
    // valid because the list table outlives the loop.
    const auto& f = std::find_if(listas.begin(), listas.end(), [&](const auto& l) { return l.first == std::string(c.lista); })->second;
    QStringList r;
    // On an exception r stays empty and the loop goes on, so one failing list does not hide the
    // others.
    EXPECT_NO_THROW(r = f(c.texto));
    // Only which rows are found matters here, not the order each list gives them.
    r.sort();
    EXPECT_EQ(r, c.esperado);
  }
}

}  // namespace
}  // namespace kv::sale::test
