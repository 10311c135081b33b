"""Makes the rooms of the room reader tests with Blender, as users make them:
modelled in Blender, exported as Wavefront OBJ (quads and polygons kept) and
as glTF 2.0 (.gltf with its .bin and pictures, and one .glb).

    blender -b --factory-startup --python tests/rooms/make_blender_rooms.py -- tests/rooms

blender_room: a room of 4 x 3 x 4 metres, its walls brick (a picture Blender
writes, repeating 3 times across a wall and twice up it), its floor one
colour, a block turned, scaled and moved by its object's transform, a shelf
held by an empty that is turned and mirrored, a warm ceiling lamp (emission
strength 5) and a small cool lamp on a wall.
blender_polygons: an L-shaped room whose floor and ceiling are one concave
polygon each, and a hexagonal lamp.
"""
import math
import sys
from pathlib import Path

import bpy

out = Path(sys.argv[sys.argv.index("--") + 1] if "--" in sys.argv else ".").resolve()


def reset():
    bpy.ops.wm.read_factory_settings(use_empty=True)


def material(name, colour=(0.8, 0.8, 0.8), picture=None, emission=None, strength=1.0):
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*colour, 1)
    if picture:
        tex = m.node_tree.nodes.new("ShaderNodeTexImage")
        tex.image = picture
        m.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
    if emission:
        bsdf.inputs["Emission"].default_value = (*emission, 1)
        bsdf.inputs["Emission Strength"].default_value = strength
    return m


def mesh_object(name, vertices, faces, materials, uvs=None, face_materials=None, parent=None):
    me = bpy.data.meshes.new(name)
    me.from_pydata(vertices, [], faces)
    me.update()
    if uvs:
        layer = me.uv_layers.new(name="UVMap")
        for poly in me.polygons:
            for k, loop in enumerate(poly.loop_indices):
                layer.data[loop].uv = uvs[poly.index][k]
    for m in materials:
        me.materials.append(m)
    if face_materials:
        for poly, index in zip(me.polygons, face_materials):
            poly.material_index = index
    ob = bpy.data.objects.new(name, me)
    bpy.context.collection.objects.link(ob)
    if parent:
        ob.parent = parent
    return ob


def brick_picture():
    # 8 x 4 pixels, rows of bricks with offset joints; saved by Blender as PNG.
    image = bpy.data.images.new("brick", 8, 4)
    pixels = []
    for y in range(4):
        for x in range(8):
            joint = y % 2 == 1 or (x + 4 * (y // 2 % 2)) % 4 == 0
            pixels += [0.85, 0.8, 0.75, 1] if joint else [0.6, 0.2, 0.12, 1]
    image.pixels = pixels
    image.filepath_raw = str(out / "brick.png")
    image.file_format = "PNG"
    image.save()
    return image


def export(name):
    bpy.ops.wm.obj_export(filepath=str(out / (name + ".obj")), export_triangulated_mesh=False, export_materials=True,
                          export_uv=True, export_normals=False, path_mode="STRIP")
    bpy.ops.export_scene.gltf(filepath=str(out / (name + ".gltf")), export_format="GLTF_SEPARATE",
                              export_normals=False, export_cameras=False, export_lights=False)
    bpy.ops.export_scene.gltf(filepath=str(out / (name + ".glb")), export_format="GLB", export_normals=False,
                              export_cameras=False, export_lights=False)


def blender_room():
    reset()
    brick = material("brick", picture=brick_picture())
    floor = material("floor", colour=(0.55, 0.4, 0.25))
    # Blender's z is up; the exporters turn it into y up. Floor, ceiling
    # and walls face into the room: counter-clockwise seen from inside.
    v = [(-2, -2, 0), (2, -2, 0), (2, 2, 0), (-2, 2, 0), (-2, -2, 3), (2, -2, 3), (2, 2, 3), (-2, 2, 3)]
    faces = [(0, 1, 2, 3), (4, 7, 6, 5), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 4, 0)]
    wall = [(0, 0), (3, 0), (3, 2), (0, 2)]
    uvs = [[(0, 0), (1, 0), (1, 1), (0, 1)]] * 2 + [wall] * 4
    mesh_object("room", v, faces, [brick, floor], uvs, face_materials=[1, 0, 0, 0, 0, 0])
    # A block, outward, placed by its transform.
    c = [(-0.5, -0.5, 0), (0.5, -0.5, 0), (0.5, 0.5, 0), (-0.5, 0.5, 0),
         (-0.5, -0.5, 1), (0.5, -0.5, 1), (0.5, 0.5, 1), (-0.5, 0.5, 1)]
    block = mesh_object("block", c, [(0, 1, 5, 4), (1, 2, 6, 5), (2, 3, 7, 6), (3, 0, 4, 7), (4, 5, 6, 7)],
                        [material("block", colour=(0.3, 0.45, 0.7))])
    block.location = (0.8, -0.5, 0)
    block.rotation_euler = (0, 0, math.radians(30))
    block.scale = (1.2, 0.6, 1.5)
    # The ceiling lamp, a little under the ceiling, warm and bright.
    warm = material("lamp", emission=(1, 0.7, 0.3), strength=5)
    mesh_object("lamp", [(-0.5, -0.5, 2.95), (0.5, -0.5, 2.95), (0.5, 0.5, 2.95), (-0.5, 0.5, 2.95)],
                [(0, 3, 2, 1)], [warm])
    # A shelf held by an empty that turns and mirrors it: a mirroring
    # transform turns the shelf's faces round, and the exporters turn them
    # back to face as modelled.
    holder = bpy.data.objects.new("holder", None)
    bpy.context.collection.objects.link(holder)
    holder.location = (-1.7, 0.5, 1.2)
    holder.rotation_euler = (0, 0, math.radians(90))
    holder.scale = (-1, 1, 1)
    mesh_object("shelf", [(-0.5, -0.2, 0), (0.5, -0.2, 0), (0.5, 0.2, 0), (-0.5, 0.2, 0)], [(0, 1, 2, 3)],
                [material("shelf", colour=(0.7, 0.6, 0.4))], parent=holder)
    # A cool lamp on the wall.
    mesh_object("wall_lamp", [(-1.95, -0.2, 1.7), (-1.95, 0.2, 1.7), (-1.95, 0.2, 1.9), (-1.95, -0.2, 1.9)],
                [(0, 1, 2, 3)], [material("cool", emission=(0.6, 0.8, 1))])
    export("blender_room")


def blender_polygons():
    reset()
    plain = material("plaster", colour=(0.9, 0.88, 0.85))
    outline = [(0, 0), (4, 0), (4, 2), (2, 2), (2, 4), (0, 4)]
    v = [(x, y, 0) for x, y in outline] + [(x, y, 2.5) for x, y in outline]
    n = len(outline)
    # Floor, ceiling and walls face into the room.
    faces = [tuple(range(n)), tuple(range(2 * n - 1, n - 1, -1))]
    faces += [(k, n + k, n + (k + 1) % n, (k + 1) % n) for k in range(n)]
    mesh_object("room", v, faces, [plain])
    glow = material("glow", emission=(1, 1, 0.9), strength=2)
    hexagon = [(1 + 0.4 * math.cos(a * math.pi / 3), 1 + 0.4 * math.sin(a * math.pi / 3), 2.45) for a in range(6)]
    mesh_object("lamp", hexagon, [tuple(range(6))[::-1]], [glow])
    export("blender_polygons")


blender_room()
blender_polygons()
