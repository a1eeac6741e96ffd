/*
 * Works out an NFC-e number from two sources, the stored counter of the sequence row and the
 * highest number among the notes, and writes the counter back. A TNumeroNfce carries the sequence
 * row's id from the read to the later write, so the caller must hand on the one it was given.
 * Reads go through Escrever as well, as the write does.
 */
#include "fiscal/nfce/numeracao_nfce.h"

#include "core/avisos.h"
#include "core/dm.h"
#include "core/mensagens_erro.h"
#include "fiscal/nfce/dm_fiscal.h"
#include "fiscal/nfce/nfce_sql.h"

namespace kv::nfce {

TNumeroNfce LerSequenciaNfce(TConsultas& c, const kv::core::TDadosEmpresa& empresa, int ambiente) {
  const char* const colunas = "select sef_idpk, sef_serie_nf, sef_numero_nf, sef_numero_homologacao_nf from sequencia_fiscal ";
  kv::db::Query* q = &c.Escrever(std::string(colunas) +
                                     "where sef_empresa_idpk = :empresa and sef_dispositivo_idpk = :dispositivo "
                                     "order by sef_idpk",
                                 {{"empresa", sql::Id(empresa.Idpk)}, {"dispositivo", sql::Id(empresa.DispositivoIdpk)}});
  // A device without its own row falls back to the company's lowest sef_idpk, so several such
  // devices share one series and one counter.
  if (q->Eof())
    q = &c.Escrever(std::string(colunas) + "where sef_empresa_idpk = :empresa order by sef_idpk",
                    {{"empresa", sql::Id(empresa.Idpk)}});
  // Fault mended: without a sequence row no number could be given, and the note would go out without one.
  if (q->Eof())
    throw EDmFiscal("A sequência fiscal da NFC-e (série e número) deste dispositivo não foi encontrada. Sincronize os "
                    "cadastros e tente novamente.");
  TNumeroNfce s;
  s.sefIdpk = sql::Int(*q, "sef_idpk");
  s.serie = static_cast<int>(sql::Int(*q, "sef_serie_nf"));
  // Only 1 selects the production counter; every other value uses the homologation one, here and
  // in the write.
  const int contador = static_cast<int>(sql::Int(*q, ambiente == 1 ? "sef_numero_nf" : "sef_numero_homologacao_nf"));
  auto& m = c.Escrever(
      "select max(nof_numero) as ultima_nfce from nfce where nof_serie = :serie and nof_ambiente = :ambiente and "
      "nof_empresa_idpk = :empresa",
      {{"serie", s.serie}, {"ambiente", ambiente}, {"empresa", sql::Id(empresa.Idpk)}});
  const int local = static_cast<int>(sql::Int(m, "ultima_nfce"));
  // With local notes up to 120 and a counter at 118 the last number is 120, so a counter left
  // behind does not give a used number again; with the counter at 130 it is 130.
  s.numero = local > contador ? local : contador;
  return s;
}

// Nothing is reserved here: until the note's row or the counter is written, a second call gives
// the same number.
TNumeroNfce ProximoNumeroNfce(TConsultas& c, const kv::core::TDadosEmpresa& empresa, int ambiente) {
  TNumeroNfce s = LerSequenciaNfce(c, empresa, ambiente);
  s.numero += 1;
  return s;
}

// The value is stored as given, without comparing it to the current one, so the counter can also
// move back.
void GravarContadorNfce(TConsultas& c, const TNumeroNfce& seq, int ambiente, int valor) {
  // Only this device's row: every row of the company would hand this device's number to the other
  // devices' series, whose counters would then be wrong.
  c.Escrever(ambiente == 1 ? "update sequencia_fiscal set sef_numero_nf = :numero where sef_idpk = :sef"
                           : "update sequencia_fiscal set sef_numero_homologacao_nf = :numero where sef_idpk = :sef",
             {{"numero", valor}, {"sef", static_cast<long long>(seq.sefIdpk)}});
}

void AvancarContadorNfce(TConsultas& c, const TNumeroNfce& seq, int ambiente, int valor) {
  try {
    GravarContadorNfce(c, seq, ambiente, valor);
  } catch (const std::exception& e) {
    kv::core::ExibirToast(std::string(ambiente == 1 ? "Não foi possivel atualizar o número da nfce em produção para: "
                                                    : "Não foi possivel atualizar o número da nfce em homologação para: ") +
                              std::to_string(valor) + "\r\n" + kv::core::MensagemOperador(e),
                          "erro", "TopCentro", 5);
    kv::core::DM().RegistrarExcecao(e, ambiente == 1 ? "AtualizarNumeroNfce1" : "AtualizarNumeroNfce2", "DmFiscal");
    // Rethrows the same exception with its type kept; swallowing it would let the caller carry on
    // with the counter not written.
    throw;
  }
}

}  // namespace kv::nfce
