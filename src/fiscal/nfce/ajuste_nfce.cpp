/*
 * Turns the stored failure text of an NFC-e into messages attached to its items, and recalculates
 * the tax amounts kept on those items and on the document. The text is cut into blocks, a block
 * yields an item number, the blocks are grouped by that number, and the loaded rows look
 * themselves up in the grouping. The parsing functions are static and need no database; loading
 * and recalculation go through ctx_. The recalculation doesn't depend on the parsing and can be
 * called by itself.
 */
#include "fiscal/nfce/ajuste_nfce.h"

#include <QRegularExpression>

#include "core/arredondamento.h"
#include "core/formato_br.h"

namespace kv::nfce {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Trimmed of blanks and control characters at both ends.
QString Aparar(const QString& s) {
  // Here e is exclusive, so a text of blanks alone ends with b == e and gives an empty string. The
  // test for codes below 32 also removes control characters that isSpace() doesn't cover, such as
  // NUL or ESC.
  int b = 0, e = s.size();
  while (b < e && (s[b].isSpace() || s[b].unicode() < 32)) ++b;
  while (e > b && (s[e - 1].isSpace() || s[e - 1].unicode() < 32)) --e;
  return s.mid(b, e - b);
}

// The authority's way of naming an item inside its reason: "... [nItem:2]". Read too, since
// otherwise the very item the authority refused would carry the green "correct" mark.
const QRegularExpression& ItemAutoridade() {
  // Built at the first call and reused afterwards. Capture 1 holds the digits, so "[nItem: 12 ]"
  // gives "12".
  static const QRegularExpression re(QStringLiteral("\\[nItem:\\s*(\\d+)\\s*\\]"));
  return re;
}

}  // namespace

QString TItemRejeitado::Titulo() const {
  return QString::number(OrdemItem) + QStringLiteral(" - ") + NomeProduto + QLatin1Char(' ') + DetalheProduto +
         QStringLiteral(" (") + CodigoInterno + QLatin1Char(')');
}

QString TItemRejeitado::TextoQuantidade() const {
  return QString::fromStdString(core::FloatToStrBR(Quantidade));
}

QString TItemRejeitado::TextoTotal() const {
  return QString::fromStdString(core::FormatFloat("###,###,###,##0.00", core::ArredondarABNT(ValorTotal, 2)));
}

QStringList TAjusteNfce::ExtractRejeicoesComMensagem(const QString& texto) {
  QStringList blocos;
  QString atual;
  // Stores the open block, if there is one. An empty atual is also how the loop knows that no
  // block is open.
  const auto fechar = [&] {
    if (!atual.isEmpty()) blocos << atual;
    atual.clear();
  };
  // Lines end with CR LF; a lone LF is taken as a line end too.
  QString normal = texto;
  normal.replace(kCrLf, QStringLiteral("\n"));
  for (const QString& bruta : normal.split(QLatin1Char('\n'))) {
    const QString linha = Aparar(bruta);
    // The order of the tests matters: a line with the alert tag opens a new block even if it also
    // holds "CAMPO:" or a bracketed number. A line that fits none of the three branches is
    // dropped.
    if (linha.contains(QStringLiteral("TAG: <det nItem="))) {
      fechar();
      atual = linha;
    } else if (linha.contains(QStringLiteral("CAMPO:")) && !atual.isEmpty()) {
      atual += kCrLf + linha;
    } else if (ItemAutoridade().match(linha).hasMatch()) {
      // The authority's reason names the item itself: a block of its own.
      fechar();
      // Added directly, with atual left empty, so a "CAMPO:" line that follows doesn't attach to
      // this block.
      blocos << linha;
    }
  }
  // No later line closes the last block; without this call it would be lost.
  fechar();
  return blocos;
}

int TAjusteNfce::ExtrairNumeroItem(const QString& bloco) {
  const int p = bloco.indexOf(QStringLiteral("nItem=\""));
  if (p >= 0) {
    // Skips the seven characters of nItem=" to reach the number: <det nItem="12"> gives 12. Once
    // the quoted form is found it decides alone, so a missing closing quote or a text that is no
    // integer gives -1.
    const int inicio = p + 7;
    const int fim = bloco.indexOf(QLatin1Char('"'), inicio);
    if (fim < 0) return -1;
    bool ok = false;
    const int n = bloco.mid(inicio, fim - inicio).toInt(&ok);
    return ok ? n : -1;
  }
  // "nItem=2" without quotes names nothing; only the authority's bracket form remains.
  if (bloco.contains(QStringLiteral("nItem="))) return -1;
  const auto m = ItemAutoridade().match(bloco);
  if (!m.hasMatch()) return -1;
  bool ok = false;
  // The pattern accepts more digits than an int can hold; toInt() then clears ok and the block
  // names no item.
  const int n = m.captured(1).toInt(&ok);
  return ok ? n : -1;
}

std::map<int, QStringList> TAjusteNfce::RejeicoesPorItem(const QString& texto) {
  std::map<int, QStringList> r;
  if (!texto.contains(QStringLiteral("nItem"))) return r;
  for (const QString& b : ExtractRejeicoesComMensagem(texto)) {
    const int n = ExtrairNumeroItem(b);
    // Drops -1 and any negative number read from the quoted form, while zero is kept. Blocks
    // naming items 2, 1 and 2 give one block under 1 and two under 2.
    if (n >= 0) r[n] << b;
  }
  return r;
}

QString TAjusteNfce::LerErro(const QString& nfceIdpk) {
  auto q = ctx_.Ler("select nof_erro from nfce where nof_idpk = :id", {{"id", sale::IdInteiro(nfceIdpk)}});
  return q->IsEmpty() ? QString() : sale::Texto(*q, "nof_erro");
}

std::vector<TItemRejeitado> TAjusteNfce::CarregarItensRejeitados(const QString& nfceIdpk, const QString& erro) {
  return CarregarItensRejeitados(nfceIdpk, RejeicoesPorItem(erro));
}

std::vector<TItemRejeitado> TAjusteNfce::CarregarItensRejeitados(const QString& nfceIdpk,
                                                                  const std::map<int, QStringList>& rejeicoes) {
  // A kit with component rows is left out: its components are listed instead.
  auto q = ctx_.Ler(
      "select i.nfi_produto_idpk, i.nfi_idpk, i.nfi_produto_codigo_interno, i.nfi_produto_nome, i.nfi_quantidade, "
      "i.nfi_valor_total, i.nfi_item, i.nfi_detalhes, i.nfi_produto_tipo from nfce_item i "
      "where i.nfi_nfce_idpk = :id and not (coalesce(i.nfi_produto_tipo, '') = 'K' and exists "
      "(select 1 from nfce_item c where c.nfi_item_pai_idpk = i.nfi_idpk)) order by i.nfi_item asc",
      {{"id", sale::IdInteiro(nfceIdpk)}});
  std::vector<TItemRejeitado> itens;
  for (q->First(); !q->Eof(); q->Next()) {
    TItemRejeitado it;
    it.OrdemItem = q->FieldByName("nfi_item").AsInteger();
    it.ProdutoIdpk = sale::Texto(*q, "nfi_produto_idpk");
    it.NfceProdutoIdpk = sale::Texto(*q, "nfi_idpk");
    it.NomeProduto = sale::Texto(*q, "nfi_produto_nome");
    it.DetalheProduto = sale::Texto(*q, "nfi_detalhes");
    it.CodigoInterno = sale::Texto(*q, "nfi_produto_codigo_interno");
    it.Quantidade = q->FieldByName("nfi_quantidade").AsFloat();
    it.ValorTotal = q->FieldByName("nfi_valor_total").AsFloat();
    // The match is by item number, not by row key. A row without blocks keeps an empty message,
    // which Rejeitado() reads as not rejected; a block whose number belongs to no listed row is
    // not shown.
    auto r = rejeicoes.find(it.OrdemItem);
    if (r != rejeicoes.end()) it.MensagemRejeicao = r->second.join(kCrLf);
    itens.push_back(std::move(it));
  }
  return itens;
}

void TAjusteNfce::AtualizarDadosIbpt(const QString& nfceIdpk, const QString& ufEmpresa) {
  const db::Value id = sale::IdInteiro(nfceIdpk);
  // Overwritten by each item found in the table, so the document receives the key and source of
  // the last one found, or empty texts when none was.
  QString chave, fonte;
  double totNacional = 0, totEstadual = 0, totMunicipal = 0;
  auto nota = ctx_.Ler("select nof_dest_uf from nfce where nof_idpk = :id", {{"id", id}});
  QString uf = nota->IsEmpty() ? QString() : sale::Texto(*nota, "nof_dest_uf").trimmed();
  if (uf.isEmpty()) uf = ufEmpresa.trimmed();
  auto itens = ctx_.Ler(
      "select i.nfi_idpk, i.nfi_ncm, i.nfi_valor_unitario, i.nfi_quantidade from nfce_item i "
      "where i.nfi_nfce_idpk = :id and not (coalesce(i.nfi_produto_tipo, '') = 'K' and exists "
      "(select 1 from nfce_item c where c.nfi_item_pai_idpk = i.nfi_idpk)) order by i.nfi_item",
      {{"id", id}});
  for (itens->First(); !itens->Eof(); itens->Next()) {
    // An item with no usable NCM or no table row still reaches the update with these zeros, so
    // amounts of an earlier calculation don't remain.
    double nacional = 0, estadual = 0, municipal = 0;
    const QString ncm = sale::Texto(*itens, "nfi_ncm").trimmed();
    if (!ncm.isEmpty() && ncm != QStringLiteral("00000000")) {
      auto t = ctx_.Ler(
          "select a.iba_chave, a.iba_fonte, t.ibp_nacionalfederal, t.ibp_estadual, t.ibp_municipal from ibpt t "
          "left outer join ibpt_atualizacao a on a.iba_idpk = t.ibp_ibpt_atualizacao_idpk "
          "where t.ibp_ncm = :ncm and t.ibp_uf = :uf",
          {{"ncm", db::Value(ncm.toStdString())}, {"uf", db::Value(uf.toStdString())}});
      if (!t->IsEmpty()) {
        chave = sale::Texto(*t, "iba_chave");
        fonte = sale::Texto(*t, "iba_fonte");
        const double base = itens->FieldByName("nfi_valor_unitario").AsFloat() * itens->FieldByName("nfi_quantidade").AsFloat();
        const auto valor = [&](const char* campo) {
          // With 2 units at 13.95 the base is 27.90, and a rate of 13.45 gives 3.75255, rounded to
          // 3.75. Rounding per item and per rate makes the document totals the sums of the amounts
          // stored on the items.
          const double aliquota = t->FieldByName(campo).AsFloat();
          return aliquota > 0 ? core::ArredondarABNT(base * (aliquota / 100.0), 2) : 0.0;
        };
        nacional = valor("ibp_nacionalfederal");
        estadual = valor("ibp_estadual");
        municipal = valor("ibp_municipal");
      }
    }
    const db::Value item = db::Value(static_cast<long long>(itens->FieldByName("nfi_idpk").AsLargeInt()));
    ctx_.ExecInTransaction([&] {
      ctx_.Escrever("update nfce_item set nfi_ibpt_total_nacional = :n, nfi_ibpt_total_estadual = :e, "
                    "nfi_ibpt_total_municipal = :m where nfi_idpk = :id",
                    {{"n", db::Value(nacional)}, {"e", db::Value(estadual)}, {"m", db::Value(municipal)}, {"id", item}});
    });
    totNacional += nacional;
    totEstadual += estadual;
    totMunicipal += municipal;
  }
  // Runs after the loop because it needs the sums. If an item's write throws, this one isn't
  // reached and the document keeps its earlier totals.
  ctx_.ExecInTransaction([&] {
    ctx_.Escrever("update nfce set nof_ibpt_chave = :chave, nof_ibpt_fonte = :fonte, nof_ibpt_total_nacional = :n, "
                  "nof_ibpt_total_estadual = :e, nof_ibpt_total_municipal = :m where nof_idpk = :id",
                  {{"chave", db::Value(chave.toStdString())}, {"fonte", db::Value(fonte.toStdString())},
                   {"n", db::Value(totNacional)}, {"e", db::Value(totEstadual)}, {"m", db::Value(totMunicipal)},
                   {"id", id}});
  });
}

}  // namespace kv::nfce
