/*
 * Lays out receipt text in columns of fixed width, for a line of 64 characters. Values arrive as
 * UTF-8 and are measured as QString, so an accented letter counts as one; Tam, Esq and Resto do
 * all measuring and cutting. Linha pads the columns and joins them, LinhasComColunaQuebrada adds
 * rows for the one column that wraps, and Alinhar sets a label against a value. The public
 * functions only supply widths and tags, then append to the caller's memo or return a string. A
 * heading and its item rows repeat the same widths, so change them together.
 */
#include "printing/texto_colunas.h"

#include <QString>
#include <QStringList>

namespace kv::printing::colunas {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// An escaped bracket ("<ignorar_tags><</ignorar_tags>", see EscaparTags) prints one character: the
// widths count it as one and no cut falls inside it.
const QString kEscIni = QStringLiteral("<ignorar_tags>");
const QString kEscFim = QStringLiteral("</ignorar_tags>");

// Position in `s` after `n` printed characters.
qsizetype Posicao(const QString& s, qsizetype n) {
  // Running out of text ends the count early, so callers may ask for more characters than there
  // are.
  qsizetype i = 0;
  while (n > 0 && i < s.size()) {
    // Only a pair of tags with exactly one character between them is an escape: 14 + 1 + 15 = 30
    // units passed as one character. Any other tag text counts letter by letter.
    if (s.mid(i, kEscIni.size()) == kEscIni && s.mid(i + kEscIni.size() + 1, kEscFim.size()) == kEscFim)
      i += kEscIni.size() + 1 + kEscFim.size();
    else
      ++i;
    --n;
  }
  return i;
}
qsizetype Tam(const QString& s) {
  qsizetype n = 0, i = 0;
  while (i < s.size()) {
    // Advances one printed character at a time; the window of 30 units is just long enough to hold
    // a whole escape.
    i = i + Posicao(s.mid(i, kEscIni.size() + 1 + kEscFim.size()), 1);
    ++n;
  }
  return n;
}
// Esq and Resto cut at the same position, so for any n the two joined give back the whole text.
QString Esq(const QString& s, qsizetype n) { return n <= 0 ? QString() : s.left(Posicao(s, n)); }
QString Resto(const QString& s, qsizetype n) { return n <= 0 ? s : s.mid(Posicao(s, n)); }
// `esquerda` is the side the value sits on, so the blanks go to the other one: "12,50" in a right
// column of 9 gets four blanks in front. A value wider than its column comes back whole and pushes
// the following columns to the right.
QString Completar(const QString& v, int largura, bool esquerda) {
  const qsizetype falta = largura - Tam(v);
  if (falta <= 0) return v;
  return esquerda ? v + QString(falta, QLatin1Char(' ')) : QString(falta, QLatin1Char(' ')) + v;
}

// One "%-*s" (left) or "%*s" (right) column: padded to its width, never cut.
struct Coluna {
  QString valor;
  // Measured in printed characters, as Tam counts them.
  int largura;
  bool esquerda;
};

// One blank separates neighbours, so a row takes the sum of its widths plus the number of columns
// minus one.
QString Linha(const std::vector<Coluna>& colunas) {
  QString r;
  for (size_t i = 0; i < colunas.size(); ++i) {
    if (i) r += QLatin1Char(' ');
    const auto& c = colunas[i];
    r += Completar(c.valor, c.largura, c.esquerda);
  }
  return r;
}

const QString kCrLf = QStringLiteral("\r\n");

// The pieces of a wrapped column: the first `largura` characters, then the next ones, until nothing is
// left; one empty piece for an empty value.
QStringList Pedacos(QString w, int largura, bool aparaResto = false) {
  QStringList r;
  // The test comes last so that an empty value still yields one piece, which
  // LinhasComColunaQuebrada reads without checking. `largura` must be at least 1, or the remainder
  // would never shrink.
  do {
    r << Esq(w, largura);
    w = Resto(w, largura);
    // Drops the blank left where a cut falls between words: "AB CD" in pieces of 2 gives "AB" and
    // "CD" instead of "AB", " C" and "D".
    if (aparaResto) w = w.trimmed();
  } while (!w.isEmpty());
  return r;
}

// The item lines that share one shape: a first row with every column, then one continuation row
// per further piece of the wrapped column, with the columns before it blank.
void LinhasComColunaQuebrada(std::vector<Coluna> colunas, size_t quebrada, const QString& valor, int largura,
                             const QString& aberturaPrimeira, const QString& fechoPrimeira,
                             const QString& aberturaResto, const QString& fechoResto, TMemo& Memo,
                             bool aparaResto = false) {
  const QStringList pedacos = Pedacos(valor, largura, aparaResto);
  // Fills the column the callers leave empty; whatever they put there would be overwritten.
  colunas[quebrada].valor = pedacos[0];
  Memo.push_back(S(aberturaPrimeira + Linha(colunas) + fechoPrimeira));
  for (qsizetype i = 1; i < pedacos.size(); ++i) {
    std::vector<Coluna> cont;
    // The blank columns keep their widths so that the piece lands under its own column; those to
    // the right are left out. A description of 50 characters at width 21 gives pieces of 21, 21
    // and 8, and after a code column of 8 the last two rows start with nine blanks.
    for (size_t k = 0; k < quebrada; ++k) cont.push_back({QString(), colunas[k].largura, true});
    cont.push_back({aparaResto ? pedacos[i].trimmed() : pedacos[i], largura, true});
    Memo.push_back(S(aberturaResto + Linha(cont) + fechoResto));
  }
}

// The pieces of the left/right alignment: the lines without their line breaks.
struct Alinhado {
  QString primeira;
  // Empty when the value fits beside its label.
  QStringList continuacoes;
};

Alinhado Alinhar(const QString& esq, QString dir, const QString& ini, const QString& fim) {
  Alinhado r;
  const int a = static_cast<int>(Tam(esq));
  // One column of the 64 is kept for the blank between label and value.
  const int cabe = 63 - a;
  if (Tam(dir) <= cabe) {
    // Fills the gap so that the value ends in column 64: "TOTAL" and "12,50" get 64 - 5 - 5 = 54
    // blanks between them. The tags are left out of the sum.
    r.primeira = ini + esq + QString(64 - a - Tam(dir), QLatin1Char(' ')) + dir + fim;
    return r;
  }
  // Needed for the loop below to end: with no room left, Resto would hand back the value unchanged
  // each time.
  if (cabe < 1) {
    // A label that fills the line: the value goes on lines of its own, one column in.
    r.primeira = ini + esq + fim;
    for (const QString& p : Pedacos(dir, 63)) r.continuacoes << QStringLiteral("</ae>") + ini + QLatin1Char(' ') + p + fim + QStringLiteral("</ae>");
    return r;
  }
  // Label, blank and first piece fill the line exactly. With a label of 20 characters there is
  // room for 43, so a value of 100 is cut into 43, 43 and 14, the later pieces indented by 21.
  r.primeira = ini + esq + QLatin1Char(' ') + Esq(dir, cabe) + fim;
  dir = Resto(dir, cabe);
  while (!dir.isEmpty()) {
    r.continuacoes << QStringLiteral("</ae>") + ini + QString(a + 1, QLatin1Char(' ')) + Esq(dir, cabe) + fim +
                          QStringLiteral("</ae>");
    dir = Resto(dir, cabe);
  }
  return r;
}

}  // namespace

// Each line becomes a memo entry of its own, the continuations after the first.
void AlinharTextoEsquerdaDireita(const std::string& Esquerda, const std::string& Direita, const std::string& TagInicio,
                                 const std::string& TagFim, TMemo& Memo) {
  const Alinhado a = Alinhar(Q(Esquerda), Q(Direita), Q(TagInicio), Q(TagFim));
  Memo.push_back(S(a.primeira));
  for (const QString& c : a.continuacoes) Memo.push_back(S(c));
}

// Uses the same layout as AlinharTextoEsquerdaDireita but returns one string; a value that fits
// gives a single line without CR LF.
std::string GerarTextoAlinhadoEsquerdaDireita(const std::string& Esquerda, const std::string& Direita,
                                              const std::string& TagInicio, const std::string& TagFim) {
  const Alinhado a = Alinhar(Q(Esquerda), Q(Direita), Q(TagInicio), Q(TagFim));
  QString r = a.primeira;
  for (const QString& c : a.continuacoes) r += c + kCrLf;
  return S(r);
}

std::string AplicarEspacoEsquerda(const std::string& Texto, int EspacosEsquerda) {
  // A negative indent counts as none.
  const QString pad(std::max(0, EspacosEsquerda), QLatin1Char(' '));
  const QStringList pecas = Q(Texto).split(kCrLf);
  QString r;
  for (qsizetype i = 0; i < pecas.size(); ++i) {
    const QString peca = pecas[i].trimmed();
    // A blank line in the text is kept, as the indent alone.
    if (peca.isEmpty()) {
      r += pad + kCrLf;
      continue;
    }
    QString atual;
    // Skipping empty parts reduces any run of blanks between words to one.
    for (const QString& palavra : peca.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      // The limit of 55 leaves out the indent. After 50 characters, a word of 4 still fits (50 + 1
      // + 4 = 55) and one of 5 starts the next line. Words are never cut, so one longer than 55
      // stays whole.
      if (Tam(atual + QLatin1Char(' ') + palavra) > 55) {
        r += pad + atual.trimmed() + kCrLf;
        atual = palavra;
      } else {
        atual = atual.isEmpty() ? palavra : atual + QLatin1Char(' ') + palavra;
      }
    }
    if (!atual.isEmpty()) r += pad + atual.trimmed();
    if (i != pecas.size() - 1) r += kCrLf;
  }
  return S(r);
}

// Wraps the code as well as the description, where LinhaItemVenda wraps only the description, and
// returns one string instead of memo lines.
std::string GerarLinhaItemVenda(const std::string& Codigo, const std::string& Descricao, const std::string& Quantidade,
                                const std::string& Unidade, const std::string& ValorUnitario,
                                const std::string& ValorTotal) {
  QString c = Q(Codigo).trimmed(), d = Q(Descricao).trimmed();
  QString r;
  bool primeira = true;
  // Runs at least once, so the amounts print even when code and description are both empty. A code
  // of 10 characters with a description of 50 takes three rows: the code ends on the second, the
  // description on the third.
  do {
    const QString pc = Esq(c, 8), pd = Esq(d, 21);
    c = Resto(c, 8);
    d = Resto(d, 21);
    if (primeira) {
      r += Linha({{pc, 8, true}, {pd, 21, true}, {Q(Quantidade), 8, false}, {Q(Unidade), 4, false},
                  {Q(ValorUnitario), 9, false}, {Q(ValorTotal), 9, false}});
    } else {
      // Later rows stop after the description, because the amounts belong to the first row only.
      r += kCrLf + Linha({{pc, 8, true}, {pd, 21, true}});
    }
    primeira = false;
  } while (!c.isEmpty() || !d.isEmpty());
  return S(r);
}

// Shares its widths with LinhaItemVenda and GerarLinhaItemVenda: 59 characters of columns and five
// blanks fill the 64 exactly.
std::string CriarCabecalhoItensVenda() {
  return S(Linha({{"COD", 8, true}, {"DESCRICAO", 21, true}, {"QTD", 8, false}, {"UNID", 4, false},
                  {"V.UNIT", 9, false}, {"TOTAL", 9, false}}));
}
// With no unit column, the description has 25 characters here instead of 21; the row takes 63.
std::string CriarCabecalhoItensDevolucao() {
  return S(Linha({{"COD", 8, true}, {"DESCRICAO", 25, true}, {"QTD DEV.", 8, false}, {"V.UNIT", 9, false},
                  {"TOTAL", 9, false}}));
}
// Pairs with LinhaItemGerencial: 59 characters of columns and three blanks, 62 in all.
std::string CriarCabecalhoItensGerencial() {
  return S(Linha({{QStringLiteral("Nº VEN"), 8, true}, {"DATA/HORA", 15, true}, {"CLIENTE", 27, true},
                  {"VALOR", 9, false}}));
}
// Pairs with LinhaItemContas and takes 63 characters.
std::string CriarCabecalhoContasComprovRecebimentoConta() {
  return S(Linha({{"DESCRICAO", 13, true}, {"VENCIMENTO", 10, true}, {"ORIGINAL", 12, false},
                  {"RECEBIDO", 12, false}, {"ATUALIZADO", 12, false}}));
}
// Pairs with LinhaItemParcela and takes 61 characters.
std::string CriarCabecalhoParcelasComprovCrediario() {
  return S(Linha({{"PARCELA", 21, true}, {"VENCIMENTO", 19, true}, {"VALOR", 19, false}}));
}
// Pairs with LinhaItemComposicaoSaldo and takes 62 characters.
std::string CriarCabecalhoComposicaoSaldo() {
  return S(Linha({{"MOVIMENTO", 29, true}, {"ENTRADAS", 10, false}, {"SAIDAS", 10, false}, {"LIQUIDO", 10, false}}));
}
// Pairs with LinhaItemSemImpactoSaldo and takes 63 characters.
std::string CriarCabecalhoSemImpactoSaldo() {
  return S(Linha({{"FORMA PGTO.", 19, true}, {"VENDAS", 10, false}, {"RECEBIM.", 10, false},
                  {"ESTORNOS", 10, false}, {"LIQUIDO", 10, false}}));
}
// The first column has no heading but keeps its 29 blanks, so the others start after the names
// printed by LinhaItemFormaPgtoFechamentoCaixa.
std::string CriarCabecalhoFormasPgtoFechamentoCaixa() {
  return S(Linha({{"", 29, true}, {"VLR. INFOR.", 10, false}, {"VLR. CALC.", 10, false}, {"DIFERENCA", 10, false}}));
}
// Pairs with LinhaItemLancamentosFechamentoCaixa; 10 + 42 + 10 and two blanks fill the 64 exactly.
std::string CriarCabecalhoLancamentosFechamentoCaixa() {
  return S(Linha({{"HORA", 10, true}, {QStringLiteral("DESCRIÇÃO"), 42, true}, {"VALOR", 10, false}}));
}

void LinhaItemVenda(const std::string& Codigo, const std::string& Descricao, const std::string& Quantidade,
                    const std::string& Unidade, const std::string& ValorUnitario, const std::string& ValorTotal,
                    TMemo& Memo) {
  // The index 1 and the width 21 passed after the list must agree with the empty column in it. The
  // code is not wrapped: one longer than 8 shifts the rest of the first row.
  LinhasComColunaQuebrada({{Q(Codigo), 8, true}, {{}, 21, true}, {Q(Quantidade), 8, false}, {Q(Unidade), 4, false},
                           {Q(ValorUnitario), 9, false}, {Q(ValorTotal), 9, false}},
                          1, Q(Descricao).trimmed(), 21, "</ce>", "", "</ae>", "", Memo);
}

void LinhaItemDevolucao(const std::string& Codigo, const std::string& Descricao, const std::string& Quantidade,
                        const std::string& ValorUnitario, const std::string& ValorTotal, TMemo& Memo) {
  LinhasComColunaQuebrada({{Q(Codigo), 8, true}, {{}, 25, true}, {Q(Quantidade), 8, false},
                           {Q(ValorUnitario), 9, false}, {Q(ValorTotal), 9, false}},
                          1, Q(Descricao).trimmed(), 25, "</ce>", "", "</ae>", "</ce>", Memo);
}

void LinhaItemContas(const std::string& descricao, const std::string& dataVencimento, const std::string& valorOriginal,
                     const std::string& valorRecebido, const std::string& valorAtualizado, TMemo& Memo) {
  // The wrapped column is the first, so a continuation row holds nothing but its piece.
  LinhasComColunaQuebrada({{{}, 13, true}, {Q(dataVencimento), 10, true}, {Q(valorOriginal), 12, false},
                           {Q(valorRecebido), 12, false}, {Q(valorAtualizado), 12, false}},
                          0, Q(descricao).trimmed(), 13, "</ce>", "", "</ae>", "</ce>", Memo);
}

void LinhaItemGerencial(const std::string& NumeroVenda, const std::string& DataHora, const std::string& Cliente,
                        const std::string& Valor, bool Cancelado, TMemo& Memo) {
  // A cancelled sale is marked on every row it takes: each one opens and closes the tags itself,
  // so none stays open across lines.
  const QString ini = Cancelado ? QStringLiteral("<s><i>") : QString();
  const QString fim = Cancelado ? QStringLiteral("</i></s>") : QString();
  // The client is not trimmed, so blanks at its start take up part of the 27.
  LinhasComColunaQuebrada({{Q(NumeroVenda), 8, true}, {Q(DataHora), 15, true}, {{}, 27, true}, {Q(Valor), 9, false}},
                          2, Q(Cliente), 27, ini, fim, ini, fim, Memo);
}

void LinhaItemComposicaoSaldo(const std::string& Movimento, const std::string& Entradas, const std::string& Saidas,
                              const std::string& Liquidos, TMemo& Memo, const std::string& TagInicio,
                              const std::string& TagFim) {
  // The caller's tags go around continuation rows too and are not counted in the widths.
  LinhasComColunaQuebrada({{{}, 29, true}, {Q(Entradas), 10, false}, {Q(Saidas), 10, false}, {Q(Liquidos), 10, false}},
                          0, Q(Movimento).trimmed(), 29, Q(TagInicio), Q(TagFim), Q(TagInicio), Q(TagFim), Memo);
}

void LinhaItemSemImpactoSaldo(const std::string& FormaPgto, const std::string& Vendas,
                              const std::string& Recebimentos, const std::string& Estornos,
                              const std::string& Liquido, TMemo& Memo, const std::string& TagInicio,
                              const std::string& TagFim) {
  LinhasComColunaQuebrada({{{}, 19, true}, {Q(Vendas), 10, false}, {Q(Recebimentos), 10, false},
                           {Q(Estornos), 10, false}, {Q(Liquido), 10, false}},
                          0, Q(FormaPgto).trimmed(), 19, Q(TagInicio), Q(TagFim), Q(TagInicio), Q(TagFim), Memo);
}

void LinhaItemFormaPgtoFechamentoCaixa(const std::string& FormaPgto, const std::string& ValorInformado,
                                       const std::string& ValorCalculado, const std::string& ValorDiferenca,
                                       TMemo& Memo, const std::string& TagInicio, const std::string& TagFim) {
  LinhasComColunaQuebrada({{{}, 29, true}, {Q(ValorInformado), 10, false}, {Q(ValorCalculado), 10, false},
                           {Q(ValorDiferenca), 10, false}},
                          0, Q(FormaPgto), 29, Q(TagInicio), Q(TagFim), Q(TagInicio), Q(TagFim), Memo);
}

void LinhaItemLancamentosFechamentoCaixa(const std::string& Hora, const std::string& Descricao,
                                         const std::string& Valor, TMemo& Memo, const std::string& TagInicio,
                                         const std::string& TagFim) {
  // Trims at the cuts, unlike the other item lines, so a continuation of the description does not
  // start with a blank.
  LinhasComColunaQuebrada({{Q(Hora), 10, true}, {{}, 42, true}, {Q(Valor), 10, false}}, 1, Q(Descricao), 42,
                          Q(TagInicio), Q(TagFim), Q(TagInicio), Q(TagFim), Memo, true);
}

// Nothing wraps here: each call adds exactly one line, and a value too long for its column widens
// it.
void LinhaItemParcela(const std::string& Parcela, const std::string& Vencimento, const std::string& Valor,
                      TMemo& Memo) {
  Memo.push_back(S(Linha({{Q(Parcela), 21, true}, {Q(Vencimento), 19, true}, {Q(Valor), 19, false}})));
}

void CortarEmLinhas(const std::string& texto, TMemo& Memo, int largura) {
  QString t = Q(texto);
  // An empty text adds no line. 150 characters at the default width give lines of 64, 64 and 22,
  // and an escaped bracket is never split between two of them.
  while (!t.isEmpty()) {
    Memo.push_back(S(Esq(t, largura)));
    t = Resto(t, largura);
  }
}

std::string JuntarMemo(const TMemo& Memo) {
  std::string r;
  for (size_t i = 0; i < Memo.size(); ++i) {
    // Goes between lines only: the last one gets no CR LF, and an empty memo gives an empty
    // string.
    if (i) r += "\r\n";
    r += Memo[i];
  }
  return r;
}

}  // namespace kv::printing::colunas
