/*
 * Prepares a card or wallet charge, words its instalment texts, records the approved result once
 * and keeps a small JSON file per charge so that a restart can pick it up. The journal path is
 * Abrir, which writes an entry without an NSU, then Aprovada, which rewrites that entry with the
 * transaction's identification, then Encerrar, which deletes it. Achar links a transaction back to
 * its entry by reading the folder through Listar. The folder is the journal's only state: nothing
 * is cached, so each lookup sees what is on disk.
 */
#include "payment/tef_cobranca.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/data_folder.h"
#include "core/formato_br.h"
#include "core/identificadores.h"
#include "payment/krv_tef_comum.h"

namespace kv::payment {

namespace {

QString Moeda2(double v) { return QString::fromStdString(core::FormatFloat("\"R$ \"#,##0.00", v)); }

std::string U(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TPedidoTef MapearPedidoTef(int c, bool parcelado, bool empresaPagaJuros, bool clientePagaJuros, int vezes) {
  using F = TKrvTEFModalidadeFinanciamento;
  using T = TKrvTEFTipoCartao;
  TPedidoTef p;
  p.Enviar = true;
  p.Modalidade = TKrvTEFModalidadePagamento::tefmpCartao;
  switch (c) {
    case 3:
      p.Cartoes = CartaoBit(T::teftcCredito);
      if (!parcelado) {
        p.Financiamento = F::tefmfAVista;
      } else {
        // The company's flag wins when both are set. With neither, the request still goes out as
        // instalments, but with its financing undefined.
        p.Financiamento = empresaPagaJuros   ? F::tefmfParceladoEstabelecimento
                          : clientePagaJuros ? F::tefmfParceladoEmissor
                                             : F::tefmfNaoDefinido;
        // Clamping comes before the cast because a byte would wrap: 300 is sent as 255, where a
        // bare cast would give 44.
        p.Parcelas = static_cast<uint8_t>(std::clamp(vezes, 0, kMaxParcelasTef));
      }
      break;
    case 4: p.Cartoes = CartaoBit(T::teftcDebito); break;
    case 10: p.Cartoes = CartaoBit(T::teftcVoucher); break;
    // The instalment arguments are ignored here: a wallet charge is paid at once.
    case 7:
      p.Modalidade = TKrvTEFModalidadePagamento::tefmpCarteiraVirtual;
      p.Financiamento = F::tefmfAVista;
      break;
    // Replacing the whole request also takes back the Enviar set above, so an unlisted
    // classification sends nothing.
    default: p = TPedidoTef{}; break;
  }
  return p;
}

QString TextoPreviaParcelas(const QString& texto, double valor) {
  double n = 0;
  if (core::TryStrToFloatBR(texto.trimmed().toStdString(), n) && n > 0) {
    // Cut to whole cents, not rounded: 100 / 3 gives 3333.33 cents, then 33.33, so the shown
    // instalments may add up to less than the total.
    const double parcela = std::trunc(valor / n * 100) / 100;
    return texto.trimmed() + QStringLiteral("x de ") + Moeda2(parcela);
  }
  return QString::fromStdString(core::FormatFloat("\"R$ \"#,##0.00##", valor));
}

// The count is the divisor and must be at least 1, which LerQtdeParcelas ensures for typed text.
QString TextoCabecalhoParcelado(double valor, int vezes) {
  const double parcela = std::trunc(valor / vezes * 100) / 100;
  return Moeda2(valor) + QStringLiteral(" em ") + QString::number(vezes) + QStringLiteral("x de ") + Moeda2(parcela);
}

std::optional<int> LerQtdeParcelas(const QString& texto) {
  int n = 0;
  const std::string t = texto.trimmed().toStdString();
  // The digit test runs before the conversion, so signs, separators and inner spaces are refused
  // whatever the converter accepts: "+3" and "3,0" both give none. The converter's own failure
  // covers text that is no usable integer.
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || !core::TryStrToInt(t, n)) return {};
  if (n < 1 || n > kMaxParcelasTef) return {};
  return n;
}

QString IdentificadorTransacaoTef(const QString& origemIdpk) {
  if (!origemIdpk.trimmed().isEmpty()) return origemIdpk.trimmed();
  return QString::number(QRandomGenerator::global()->bounded(6));
}

TRespostaTefCobranca DadosRespostaTef(TKrvTEFResp& r) {
  TRespostaTefCobranca d;
  d.Nsu = Q(r.NSU);
  d.CodigoAutorizacaoTransacao = Q(r.CodigoAutorizacaoTransacao);
  d.CodigoBandeiraPadrao = Q(r.CodigoBandeiraPadrao);
  d.Rede = Q(r.Rede);
  d.Informacao68 = Q(DesescaparBinario(Trim(r.LeInformacao(68, 0).AsString())));
  d.CnpjCredenciadora = Q(r.NFCeSAT.CNPJCredenciadora);
  return d;
}

void RegistrarCobrancaTefUmaVez(sale::ContextoVenda& ctx, TCamposCobranca& campos, const TRespostaTefCobranca& r) {
  const bool pix = campos.FormaPgtoClassificacao == 7;
  // The search and the write share one transaction, so a repeated call after a restart finds the
  // movement already committed instead of adding a second one.
  ctx.ExecInTransaction([&] {
    // The origin is settled first because both the PIX search and the recording below use it; the
    // caller's fields are changed too.
    campos.OrigemIdpk = VendaDaCobranca(ctx, campos.Origem, campos.OrigemIdpk, campos.VendaFormaPgtoIdpk);
    QString existente;
    if (pix) {
      // PIX is matched by NSU and origin id; network and reference play no part, unlike the card
      // search.
      auto q = ctx.Escrever(
          "select first 1 fmp_idpk from financeiro_movimento_pix where fmp_pagamento_transacao_id = :nsu "
          "and fmp_origem_id = :origem_id order by fmp_idpk",
          {{"nsu", db::Value(r.Nsu)}, {"origem_id", sale::TextoOuNulo(campos.OrigemIdpk)}});
      if (!q->Eof()) existente = sale::Texto(*q, "fmp_idpk");
    } else {
      // The reference is compared as it was stored: cut to its column's 20 characters.
      auto q = ctx.Escrever(
          "select first 1 fmc_idpk from financeiro_movimento_cartao where fmc_transacao_rede = :rede "
          "and fmc_transacao_nsu = :nsu and fmc_transacao_ref = :ref order by fmc_idpk",
          {{"rede", db::Value(r.Rede)}, {"nsu", db::Value(r.Nsu)}, {"ref", db::Value(r.Informacao68.left(20))}});
      if (!q->Eof()) existente = sale::Texto(*q, "fmc_idpk");
    }
    // A charge already recorded only fills in the caller's result fields; the writer is not
    // called.
    if (!existente.isEmpty()) {
      campos.CobrancaPagaIdpk = existente;
      campos.TipoCobranca = pix ? kTipoPix : kTipoCartao;
      return;
    }
    ProcessaRecebimentoTef(ctx, campos, r);
  });
}

// ---- journal

TDiarioCobrancaTef::TDiarioCobrancaTef(std::string pasta)
    : pasta_(pasta.empty() ? core::DataFolder() + "/tef/cobrancas" : std::move(pasta)) {
  // Paths are joined with their own slash, so a trailing one is dropped.
  if (!pasta_.empty() && pasta_.back() == '/') pasta_.pop_back();
}

void TDiarioCobrancaTef::Gravar(const std::string& id, const std::string& texto) const {
  QDir().mkpath(QString::fromStdString(pasta_));
  // The temporary name ends in ".json.tmp", which Listar skips, so a half-written file is never
  // read as a charge.
  const std::string f = pasta_ + "/" + id, tmp = f + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EKrvTEFErro("Não foi possível registrar a cobrança TEF em " + pasta_);
  // A short write counts as failure, and the sync must succeed before the rename, or the final
  // name could point to data not yet on disk.
  const bool ok = ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // The rename replaces an older entry in one step; if it fails, that older entry stays intact.
  if (!ok || ::rename(tmp.c_str(), f.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw EKrvTEFErro("Não foi possível registrar a cobrança TEF em " + pasta_);
  }
  // Syncing the folder makes the rename itself durable. A failure here raises nothing.
  int dfd = ::open(pasta_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

namespace {

// These keys are the disk format shared with DeJson. Renaming one makes existing files read back
// as that field's default, and fields not listed are lost on a restart.
nlohmann::ordered_json ParaJson(const TEntradaDiarioTef& e) {
  const auto& c = e.Campos;
  return {{"origem", U(c.Origem)},
          {"origem_idpk", U(c.OrigemIdpk)},
          {"forma_pagamento_idpk", U(c.FormaPgtoIdpk)},
          {"venda_forma_pagamento_idpk", U(c.VendaFormaPgtoIdpk)},
          {"valor", c.ValorCobranca},
          {"descricao", U(c.DescricaoCobranca)},
          {"classificacao", c.FormaPgtoClassificacao},
          {"financeiro_conta_idpk", U(c.FinanceiroContaIdpk)},
          {"parcelado", c.Parcelado},
          {"parcelas", c.ParceladoVezes},
          {"identificador", e.Identificador},
          {"nsu", e.Nsu},
          {"rede", e.Rede},
          {"referencia", e.Referencia}};
}

// An absent key takes its default, such as 1 instalment, but a value of the wrong type throws, and
// Listar then sets the file aside.
TEntradaDiarioTef DeJson(const std::string& id, const nlohmann::ordered_json& j) {
  TEntradaDiarioTef e;
  e.Id = id;
  auto s = [&](const char* k) { return Q(j.value(k, std::string())); };
  e.Campos.Origem = s("origem");
  e.Campos.OrigemIdpk = s("origem_idpk");
  e.Campos.FormaPgtoIdpk = s("forma_pagamento_idpk");
  e.Campos.VendaFormaPgtoIdpk = s("venda_forma_pagamento_idpk");
  e.Campos.ValorCobranca = j.value("valor", 0.0);
  e.Campos.DescricaoCobranca = s("descricao");
  e.Campos.FormaPgtoClassificacao = j.value("classificacao", 0);
  e.Campos.FinanceiroContaIdpk = s("financeiro_conta_idpk");
  e.Campos.Parcelado = j.value("parcelado", false);
  e.Campos.ParceladoVezes = j.value("parcelas", 1);
  e.Identificador = j.value("identificador", std::string());
  e.Nsu = j.value("nsu", std::string());
  e.Rede = j.value("rede", std::string());
  e.Referencia = j.value("referencia", std::string());
  return e;
}

}  // namespace

std::string TDiarioCobrancaTef::Abrir(const TCamposCobranca& campos, const std::string& identificador) {
  TEntradaDiarioTef e;
  e.Id = core::GerarGuid() + ".json";
  e.Campos = campos;
  e.Identificador = identificador;
  // If this throws, no id is returned and the charge has no journal entry, so the request must not
  // be sent.
  Gravar(e.Id, ParaJson(e).dump(2));
  return e.Id;
}

void TDiarioCobrancaTef::Aprovada(const std::string& id, const std::string& nsu, const std::string& rede,
                                  const std::string& referencia) {
  // The entry is read back from disk, so the fields saved by Abrir are kept. An unknown id writes
  // nothing.
  for (auto e : Listar()) {
    if (e.Id != id) continue;
    e.Nsu = nsu;
    e.Rede = rede;
    e.Referencia = referencia;
    Gravar(id, ParaJson(e).dump(2));
  }
}

void TDiarioCobrancaTef::Encerrar(const std::string& id) {
  if (id.empty()) return;
  ::unlink((pasta_ + "/" + id).c_str());
}

std::vector<TEntradaDiarioTef> TDiarioCobrancaTef::Listar() const {
  std::vector<TEntradaDiarioTef> r;
  std::vector<std::string> nomes;
  if (DIR* d = ::opendir(pasta_.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 5 && n.compare(n.size() - 5, 5, ".json") == 0) nomes.push_back(n);
    }
    ::closedir(d);
  }
  // Folder order is arbitrary; sorting by name makes the list, and Achar's first match,
  // repeatable.
  std::sort(nomes.begin(), nomes.end());
  for (const auto& n : nomes) {
    std::ifstream in(pasta_ + "/" + n);
    try {
      nlohmann::ordered_json j;
      in >> j;
      // An unreadable entry is renamed, not deleted: it leaves the list without blocking the
      // others, and its content stays on disk.
      r.push_back(DeJson(n, j));
    } catch (...) {
      ::rename((pasta_ + "/" + n).c_str(), (pasta_ + "/" + n + ".ilegivel").c_str());
    }
  }
  return r;
}

std::optional<TEntradaDiarioTef> TDiarioCobrancaTef::Achar(const std::string& rede, const std::string& nsu,
                                                           const std::string& identificador) const {
  const auto todas = Listar();
  // The exact match is tried on all entries before the fallback, so an earlier file sharing the
  // identifier cannot hide it.
  for (const auto& e : todas)
    if (!nsu.empty() && e.Nsu == nsu && LowerAscii(Trim(e.Rede)) == LowerAscii(Trim(rede))) return e;
  // Only entries still without an NSU qualify, as when a restart came before Aprovada. Searching
  // NSU 999 with identifier 4 skips an entry holding 4 and NSU 123, and returns one holding 4 and
  // no NSU.
  for (const auto& e : todas)
    if (e.Nsu.empty() && !identificador.empty() && e.Identificador == identificador) return e;
  return std::nullopt;
}

}  // namespace kv::payment
