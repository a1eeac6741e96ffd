// The taxes of one NFC-e item from its product's fiscal rule: the best-fitting sub-rule per tax, then
// ICMS (price list, reduction, margin, deferral, retained ST), the Simples Nacional credit, PIS,
// COFINS, IS, IBS/CBS, the rule's additional information and the approximate tax burden (IBPT).
//
// Invariants:
// - Computed once, while the rows are written; the stored values are the document's only source.
// - An item without a fiscal rule gets no tax column, no automatic information and no IBPT values.
// - Money is rounded only where the rules say, with ArredondarABNT (2 places for money, 4 for rates).
// - A credit rate of the company that is not a number is an error (EDmFiscal), not a zero.
// - An item whose ICMS group (by the company's regime) has no own base gets base, rate and value 0.
#pragma once

#include <string>

#include "core/classe_empresa.h"
#include "fiscal/nfce/linha_nfce.h"

namespace kv::nfce {

class TImpostosItem {
 public:
  TImpostosItem(TConsultas& consultas, kv::core::TDadosEmpresa empresa, std::string empresaAbertaIdpk)
      : FConsultas(consultas), FEmpresa(std::move(empresa)), FEmpresaAbertaIdpk(std::move(empresaAbertaIdpk)) {}

  // Writes the tax columns into `item` and the IBPT key and source into `cabecalho` (both in memory;
  // the caller writes them).
  void CalcularImpostoProduto(TLinha& item, TLinha& cabecalho);
  // The id of the best-fitting sub-rule of the tax with that prefix ("ric_", "rpi_", "rco_", "rin_",
  // "rfi_", "rib_"), or empty.
  std::string FiltrarRegraFiscal(const std::string& prefixo, const std::string& regraIdpk, int perfilCliente = 0);
  // The text made fit for one line.
  static std::string FormatInfAdic(const std::string& valor);
  // The company's Simples Nacional credit rate (0 when no credit may be passed on); raises EDmFiscal
  // when the rate is not a number.
  static double AliquotaCredito(const kv::core::TDadosEmpresa& empresa);

 private:
  // Whether the ICMS group of the company's regime for these codes carries an own-operation base
  // (CSOSN 900 for a Simples Nacional company; CST 00, 10, 20, 51, 70 and 90 otherwise).
  bool TemBasePropria(const std::string& cst, const std::string& csosn) const;
  void Icms(const std::string& sub, TLinha& item, TLinha& cabecalho, std::string& info);
  void PisCofins(const std::string& sub, bool pis, TLinha& item);
  void Is(const std::string& sub, TLinha& item);
  void IbsCbs(const std::string& sub, TLinha& item);
  void Ibpt(TLinha& item, TLinha& cabecalho);

  TConsultas& FConsultas;
  kv::core::TDadosEmpresa FEmpresa;
  std::string FEmpresaAbertaIdpk;
  double U = 0, Q = 0, O = 0, S = 0, F = 0, D = 0;
};

}  // namespace kv::nfce
