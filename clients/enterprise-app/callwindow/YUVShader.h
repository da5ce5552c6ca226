#pragma once

#include "YuvPlanes.h"
#include "ZemvoSimpleMaterialShader.h"

#include <QOpenGLFunctions>

#include <memory>

// The state of a YUV video material: the planes of its item.
struct YUVShaderState
{
    std::shared_ptr<YuvPlanes> planes;
};

// Converts three single-channel textures (Y, U, V) to RGB with the BT.601
// limited-range matrix.
class YUVShader : public ZemvoSimpleMaterialShader<YUVShaderState>
{
public:
    ~YUVShader() override;

    static QSGMaterial *createMaterial(const std::shared_ptr<YuvPlanes> &planes);

    const char *vertexShader() const override;
    const char *fragmentShader() const override;
    QList<QByteArray> attributes() const override;
    void updateState(const YUVShaderState *state) override;
    void resolveUniforms() override;

protected:
    void initialize() override;

private:
    static QSGMaterialShader *create();
    void uploadPlane(int unit, int sampler, const YuvPlanes::Plane &plane);

    QOpenGLFunctions *gl = nullptr;
    int texYLocation = -1;
    int texULocation = -1;
    int texVLocation = -1;
    GLuint textures[3] = {0, 0, 0};
    mutable QByteArray fragmentSource;
};
