#include "sale/item_venda_acoes.h"

#include <algorithm>
#include <stdexcept>

#include "core/formato_br.h"
#include "sale/arredondamento.h"
#include "sale/limites_venda.h"
#include "sale/numero_br.h"

namespace kv::sale {

namespace {

constexpr const char* kUnidadeItemVendaAcoes = "frame.venda.pdv";

bool Bloqueada(const TVenda& v) { return v.ExistePagamentoAntecipado || v.ExisteCrediario || v.ExisteValeCredito; }

QString Fmt(const char* padrao, double v) { return QString::fromStdString(kv::core::FormatFloat(padrao, v)); }

db::Value Id(const QString& id) {
  bool ok = false;
  const qint64 v = id.trimmed().toLongLong(&ok);
  if (!ok) throw std::runtime_error("Item da venda invalido: " + id.toStdString());
  return db::Value(static_cast<long long>(v));
}

}  // namespace

std::optional<double> QuantidadePedida(const QString& texto, TOrigemQuantidade origem) {
  const auto lido = LerNumeroBr(texto);
  if (!lido && origem == TOrigemQuantidade::Digitada) return std::nullopt;
  double q = lido.value_or(1);
  if (origem == TOrigemQuantidade::Mais) q += 1;
  if (origem == TOrigemQuantidade::Menos) q -= 1;
  if (q <= 0) q = 1;
  return q;
}

TResultadoAlteracao AlterarQuantidadeItem(ContextoVenda& ctx, TVenda& venda, ItemVendaCard& card, double q) {
  if (Bloqueada(venda)) {
    ctx.Aviso(QStringLiteral("Não é possivel alterar produto depois de possuir recebimento(s) antecipado(s)!"), "aviso", 3);
    return TResultadoAlteracao::Bloqueado;
  }
  if (q <= 0) q = 1;
  if (!(q <= kQuantidadeMaximaItem)) {
    ctx.Aviso(QStringLiteral("Quantidade informada é inválida!"), "aviso", 3);
    return TResultadoAlteracao::QuantidadeInvalida;
  }
  if (card.ControlaEstoque && !card.PermiteEstoqueNegativo &&
      !venda.VerificaEstoqueDisponivel(card.ProdutoIdpk, q * card.MultiplicadorQtde,
                                       card.Quantidade * card.MultiplicadorQtde, true))
    return TResultadoAlteracao::SemEstoque;

  // The unit price is the one the card shows, to the cent, and it goes back to the line so.
  const double unitario = LerNumeroBr(Fmt("###,###,###,##0.00", card.ValorUnitario)).value_or(0);
  const double bruto = q * unitario;
  double desconto = card.DescontoProduto;       // what goes into the row: money or percentage
  double descontoReais = card.DescontoProduto;
  if (card.TipoDesconto == QLatin1String("%")) {
    desconto = card.DescontoPorcentagemProduto;
    descontoReais = desconto / 100.0 * bruto;
  }
  const double total = Arredondar2(bruto - descontoReais);
  // Refused: a discount above the line's gross would write a negative line, lowering the sale's total.
  // A discount equal to the gross leaves the line at 0,00, which is kept.
  if (card.TipoDesconto != QLatin1String("%") && descontoReais > 0 && total < 0) {
    ctx.Aviso(QStringLiteral("Não é possível dar um desconto maior que o total da venda do produto!"), "aviso", 3);
    return TResultadoAlteracao::DescontoMaior;
  }
  // The sale's products total has nine whole digits: a quantity that takes the sale past it wrote the line
  // and then failed every update of the totals, the stored total left behind the lines.
  if (const QString recusa = RecusaLimitesItem(q, unitario, total,
                                               std::max(venda.ValorTotalVenda - card.ValorTotal, 0.0));
      !recusa.isEmpty()) {
    ctx.Aviso(recusa, "aviso", 5);
    return TResultadoAlteracao::QuantidadeInvalida;
  }

  // The discount goes back with the places the row holds: cut to two, a 12,345 % discount became 12,35 %
  // on a mere quantity change, and the stored line total no longer followed from it.
  if (!venda.AlteraProdutoVenda(Fmt("###,###,###,##0.00", card.ValorUnitario),
                                Fmt("0.00####", desconto), card.TipoDesconto,
                                QString::fromStdString(kv::core::FloatToStrBR(total)),
                                QString::fromStdString(kv::core::FloatToStrBR(q)), card.VendaItemIdpk,
                                card.DetalheProduto))
    return TResultadoAlteracao::Falha;
  try {
    if (card.TipoProduto == QLatin1String("K"))
      ctx.ExecInTransaction([&] { venda.InsereAlteraProdutoCompostoVenda(card.VendaItemIdpk, venda.VendaIdpk); });
  } catch (const std::exception& e) {
    ctx.Registrar(e, "ProdutoQtdeFrameTap", kUnidadeItemVendaAcoes);
  }
  venda.AtualizaTotalVenda();
  venda.AtualizaTotalQuantidadeProdutosVenda();
  card.Quantidade = q;
  card.ValorUnitario = unitario;
  card.ValorTotal = total;
  card.DescontoProduto = descontoReais;
  return TResultadoAlteracao::Alterado;
}

bool MudarSituacaoItem(ContextoVenda& ctx, TVenda& venda, const ItemVendaCard& card, bool cancelar,
                       bool verificarBloqueio) {
  if (verificarBloqueio && Bloqueada(venda)) {
    ctx.Aviso(cancelar ? QStringLiteral("Não é possivel excluir produto depois de possuir recebimento(s) antecipado(s)!")
                       : QStringLiteral("Não é possivel retornar produto depois de possuir recebimento(s) antecipado(s)!"),
              "aviso", 3);
    return false;
  }
  const char* situacao = cancelar ? "C" : "A";
  try {
    const bool kit = card.TipoProduto == QLatin1String("K") && venda.VerificaKitTemProdutoComposto(card.VendaItemIdpk, false);
    ctx.ExecInTransaction([&] {
      ctx.Escrever("update venda_itens set situacao = :s where vei_idpk = :id",
                   {{"s", db::Value(situacao)}, {"id", Id(card.VendaItemIdpk)}});
      if (kit)
        ctx.Escrever("update venda_itens set situacao = :s where vei_item_pai_idpk = :id",
                     {{"s", db::Value(situacao)}, {"id", Id(card.VendaItemIdpk)}});
    });
  } catch (const std::exception& e) {
    ctx.Registrar(e, cancelar ? "ExcluirItem" : "RetornarItem", kUnidadeItemVendaAcoes);
    return false;
  }
  venda.AtualizaTotalVenda();
  venda.AtualizaTotalQuantidadeProdutosVenda();
  return true;
}

}  // namespace kv::sale
