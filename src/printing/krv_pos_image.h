// Pictures for receipt printers: BMP files of any common depth, monochrome BMP streams and text
// matrices of "0"/"1" turned into raster data, and raster data turned into the column bands that
// printers without raster commands need.
//
// Raster data: rows of dots from the top, ceil(width / 8) bytes per row, most significant bit the
// leftmost dot, 1 = printed dot, the bits of a row's last byte beyond the width 0 (except where a
// routine below says otherwise).
//
// Invariants:
// - Every routine empties its outputs before any work: a caller that catches an error finds no
//   partial image.
// - Every read of BMP data is bounded by the data's size: a truncated or hostile file raises
//   `EKrvImage`, never reads past its end, and never makes the routines allocate more than the
//   picture the file can actually hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printing/krv_pos_types.h"

namespace kv::printing {

// A decoded picture: one 0xRRGGBB value per pixel, rows from the top. For a 1-bit picture
// `Indices` holds the palette index (0 or 1) of every pixel as well.
struct TKrvBitmap {
  int32_t Width = 0;
  int32_t Height = 0;
  int BitsPorPixel = 24;
  std::vector<uint32_t> Pixels;
  std::vector<uint8_t> Indices;
};

// Decodes a Windows BMP (1, 4, 8, 16, 24 or 32 bits per pixel, uncompressed, run-length compressed or with bit fields,
// bottom-up or top-down).
TKrvBitmap DecodificarBMP(const ByteString& dados);

// Writes a 1-bit picture as a standard bottom-up 1-bit BMP (index 0 black, 1 white).
ByteString EscreverBMPMonocromatico(const TKrvBitmap& bmp);

bool EhBMP(const ByteString& stream, bool verificarMonocromatico);

void BitmapParaRaster(const TKrvBitmap& bmp, bool inverter, int32_t& largura, int32_t& altura,
                      ByteString& raster, uint8_t limiarLuminosidade = 127);

void BMPMonocromaticoParaRaster(const ByteString& stream, bool inverter, int32_t& largura, int32_t& altura,
                                ByteString& raster);

void RasterStrToAscII(const ByteString& raster, int32_t largura, bool inverter, std::vector<std::string>& linhas);

void LinhasBinariasParaRaster(const std::vector<std::string>& linhas, int32_t& largura, int32_t& altura,
                              ByteString& raster);

void LinhasBinariasParaColunas(const std::vector<std::string>& linhas, int32_t& largura, int32_t& altura,
                               std::vector<ByteString>& bandas, int32_t bytesPorBanda);

void RasterParaColunas(const ByteString& raster, int32_t largura, std::vector<ByteString>& bandas,
                       int32_t bytesPorBanda);

// Reads a whole file; raises EPosPrinterException "Arquivo: %s não encontrado" when it is missing.
ByteString LerArquivoBinario(const std::string& nome);

}  // namespace kv::printing
