#pragma once
// The editor object of one plug-in instance. The plug-in object reaches it only through
// virtual operations, so the core links without the editor library.
class IPlugBase;

class IGraphics
{
public:
  virtual ~IGraphics() {}
  // Hands one parameter value to the controls bound to it.
  virtual void PushParamToControls(int paramIndex, double value, bool isNormalized) = 0;
  // Makes the canvas and the scratch bitmap.
  virtual void CreateDrawBitmaps() = 0;
};
