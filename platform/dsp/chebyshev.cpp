#include "platform/dsp/chebyshev.h"

#include <complex>

namespace Dsp
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

typedef std::complex<double> Complex;

bool PositiveFinite(double v)
{
  return std::isfinite(v) && v > 0.0;
}

// Bilinear transform of an analog point (prewarped, s = (z - 1) / (z + 1)).
Complex ToDigital(Complex s)
{
  return (1.0 + s) / (1.0 - s);
}
} // namespace

int DesignChebyIILowPass(const ChebyIIParams& params, BiquadCoefs* sections, int maxSections)
{
  if (!sections || maxSections < 1)
    return 0;
  const int order = params.order;
  if (order < 1 || order > maxSections * 2)
    return 0;
  if (!PositiveFinite(params.sampleRate) || !PositiveFinite(params.cutoffFrequency) ||
      !PositiveFinite(params.stopBandDb))
    return 0;

  const double fc = params.cutoffFrequency / params.sampleRate;
  if (!(fc < 0.5))
  {
    sections[0] = BiquadCoefs(); // the stop band starts beyond half the rate: nothing to remove
    return 1;
  }

  // Analog prototype with its stop-band edge at 1 rad/s: the poles are the reciprocals of the
  // Chebyshev type I poles for the same ripple factor, the zeros lie on the imaginary axis.
  const double eps = 1.0 / std::sqrt(std::pow(10.0, params.stopBandDb / 10.0) - 1.0);
  const double mu = std::asinh(1.0 / eps) / order;
  const double warp = std::tan(kPi * fc); // prewarped analog edge

  int count = 0;
  for (int k = 1; k <= order / 2; ++k)
  {
    const double theta = kPi * (2 * k - 1) / (2.0 * order);
    const Complex typeOnePole(-std::sinh(mu) * std::sin(theta), std::cosh(mu) * std::cos(theta));
    const Complex pole = warp / typeOnePole;
    const Complex zero(0.0, warp / std::cos(theta));
    const Complex pd = ToDigital(pole);
    const Complex zd = ToDigital(zero);

    BiquadCoefs q;
    q.a1 = -2.0 * pd.real();
    q.a2 = std::norm(pd);
    const double b1 = -2.0 * zd.real();
    const double b2 = std::norm(zd);
    const double gain = (1.0 + q.a1 + q.a2) / (1.0 + b1 + b2); // unity at 0 Hz
    q.b0 = gain;
    q.b1 = gain * b1;
    q.b2 = gain * b2;
    sections[count++] = q;
  }
  if (order % 2 == 1)
  {
    // The real pole; its zero lies at infinity, which the transform puts at half the rate.
    const double pole = warp / -std::sinh(mu);
    const double pd = (1.0 + pole) / (1.0 - pole);
    BiquadCoefs q;
    q.a1 = -pd;
    q.a2 = 0.0;
    const double gain = (1.0 - pd) / 2.0;
    q.b0 = gain;
    q.b1 = gain;
    q.b2 = 0.0;
    sections[count++] = q;
  }
  return count;
}

double CascadeMagnitude(const BiquadCoefs* sections, int nSections, double normalizedFrequency)
{
  const double w = 2.0 * kPi * normalizedFrequency;
  const Complex z1 = std::polar(1.0, -w);
  const Complex z2 = z1 * z1;
  Complex h(1.0, 0.0);
  for (int s = 0; s < nSections; ++s)
  {
    const BiquadCoefs& k = sections[s];
    h *= (k.b0 + k.b1 * z1 + k.b2 * z2) / (1.0 + k.a1 * z1 + k.a2 * z2);
  }
  return std::abs(h);
}

} // namespace Dsp
